#pragma once
// The editor's root panel, below the toolbar. Page 0 shows the whole
// instrument (1008 x 587): the multi panel on top, the modulation and voice
// panels side by side, the keyboard panel at the bottom and the flap over the
// left of the modulation area. Page 1 shows the keyboard alone (1008 x 308)
// under a plain 33-pixel strip.
//
// It draws the page background, animates the flap when the modulation matrix
// (2088) goes on or off, picks the artwork by the single/multi mode (2089),
// shows the about window and passes voice-edit and note notices on.

#include "editor/OrvanEditorListeners.h"
#include "widgets/APanel.h"
#include "widgets/AParameterReceptor.h"

#include <vector>

class AFrame;
class CBitmap;
class OrvanAboutWindow;
class OrvanGuiInterface;
class OrvanInterface;
class OrvanKeyboardPanel;
class OrvanModulationPanel;
class OrvanPanelMulti;
class OrvanVoicePanel;

// The flap over the modulation matrix: a strip of seven frames of 178 pixels,
// frame p showing it p sixths open, with a shadow while it moves.
class OvTrap : public AComponent {
public:
    static constexpr int kPositions = 7;
    static constexpr int kFrameHeight = 178;

    OvTrap();
    ~OvTrap() override;

    void paint(CDrawContext* context, int x, int y) override;
    // Not called by the editor; sets the position and repaints.
    void setTrapPos(int position);
    void setPosition(int position) { this->position = position; }
    int getPosition() const { return position; }

private:
    CBitmap* strip;
    CBitmap* shadow;
    int position = 0;
};

class OrvanPanel : public APanel, public OrvanVoiceEditListener, public AParameterReceptor, public OrvanMainPanel {
public:
    static constexpr int kWidth = 1008;
    static constexpr int kWholePageHeight = 587;
    static constexpr int kKeyboardPageHeight = 308;
    static constexpr int kBackSingle = 1001;
    static constexpr int kBackMulti = 1003;
    static constexpr int kBackKeyboard = 1004;
    static constexpr int kFlapStrip = 1006;
    static constexpr int kFlapShadow = 1007;

    OrvanPanel(AFrame* bridge, OrvanInterface* adapter, OrvanGuiInterface* gui, int page);
    // Takes every sub-panel off itself and deletes it; clears its registrations.
    ~OrvanPanel() override;

    void idle() override;
    void paintBack(CDrawContext* context, CRect& area, const CPoint& offset, unsigned char alpha) override;
    void editingVoiceChanged(bool several) override;
    // Receptor of 2088 and 2089: both re-read.
    void setParameter(int id, float value) override;
    void setHighlight(float value) override {}

    // Deferred: applied at the next idle.
    void setPage(int page, bool deferred) override;
    int getPage() const { return page; }
    void showAbout() override;
    void hideAbout() override;
    // A moving flap goes to its end at once: true; false at rest.
    bool skipAnim() override;
    void sendNoteOn(int note);
    void sendNoteOff(int note);

    // Not called by the editor.
    void chooseBack();
    void setSizeHeight(int height);

    OvTrap* getFlap() const { return flap; }
    int getFlapDirection() const { return flapDirection; }
    int getFlapPosition() const { return flapPosition; }
    CBitmap* getBackground() const { return background; }
    APanel* getTopStrip() const { return topStrip; }
    OrvanVoicePanel* getVoicePanel() const { return voicePanel; }
    OrvanKeyboardPanel* getKeyboardPanel() const { return keyboardPanel; }
    OrvanPanelMulti* getMultiPanel() const { return multiPanel; }
    OrvanModulationPanel* getModulationPanel() const { return modulationPanel; }
    OrvanAboutWindow* getAboutWindow() const { return about; }
    bool isAboutShown() const { return aboutShown != 0; }

private:
    bool matrixOn();
    bool singleMode();
    void takeDownPage();
    // The sub-panels in the order page 0 adds them.
    std::vector<AComponent*> wholePagePanels() const;
    void saveTunes();

    OrvanInterface* adapter;
    OrvanGuiInterface* gui;
    OrvanVoicePanel* voicePanel = nullptr;
    OrvanKeyboardPanel* keyboardPanel = nullptr;
    OrvanPanelMulti* multiPanel = nullptr;
    OrvanModulationPanel* modulationPanel = nullptr;
    APanel* topStrip = nullptr;
    OrvanAboutWindow* about = nullptr;
    int aboutShown = 0;
    OvTrap* flap = nullptr;
    CBitmap* backSingle = nullptr;
    CBitmap* backMulti = nullptr;
    CBitmap* backKeyboard = nullptr;
    CBitmap* background = nullptr;
    CBitmap* flapStrip = nullptr;
    CBitmap* flapShadow = nullptr;
    int flapDirection = 0;
    int flapPosition = 0;
    int page = 0;
    bool pagePending = false;
    int pendingPage = 0;
};
