#pragma once

// The editor's own notices, each with one listener at a time (the last set
// wins). The listener's owner clears its slot when it goes.

// The main panel: whether two or more voice slots are now edited.
class OrvanVoiceEditListener {
public:
    virtual void editingVoiceChanged(bool several) = 0;

protected:
    ~OrvanVoiceEditListener() = default;
};

// The keyboard panel: a value of line I (0) or line II (1) changed.
class OrvanLineChangeListener {
public:
    virtual void lineChanged(int line) = 0;

protected:
    ~OrvanLineChangeListener() = default;
};

// The toolbar: the edited sound differs from the stored preset, or no longer.
class OrvanPresetModifListener {
public:
    virtual void presetModified() = 0;
    virtual void presetClean() = 0;

protected:
    ~OrvanPresetModifListener() = default;
};

// The main panel as the rest of the editor reaches it: the about window,
// page switches (deferred: applied at the panel's next idle) and the flap.
class OrvanMainPanel {
public:
    virtual void showAbout() = 0;
    virtual void hideAbout() = 0;
    virtual void setPage(int page, bool deferred) = 0;
    // Puts a moving flap at its end at once: true when it was moving. A main
    // panel without a flap has none moving.
    virtual bool skipAnim() { return false; }

protected:
    ~OrvanMainPanel() = default;
};
