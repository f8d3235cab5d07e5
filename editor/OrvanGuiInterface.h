#pragma once
// The editor's GuiInterface: the fan-out of value notices to the widgets,
// filtered through the set of voice slots being edited; the process-wide style
// tables every panel draws with; the editor's own listeners.
//
// Used on the user-interface thread only: the editor object hands every notice
// raised on another thread over to it.

#include <memory>

#include "editor/OrvanEditorListeners.h"
#include "widgets/GuiInterface.h"

class OrvanInterface;
struct ParamProgramme;

class OrvanGuiInterface : public GuiInterface {
public:
    static constexpr int kVoiceSlots = 8;
    static constexpr int kSliderStyleCount = 11;
    static constexpr int kKnobStyleCount = 18;
    static constexpr int kSwitchStyleCount = 17;
    static constexpr int kButtonStyleCount = 33;
    static constexpr int kChoiceStyleCount = 6;

    OrvanGuiInterface();
    // The last one alive frees the style tables.
    ~OrvanGuiInterface() override;

    // The adapter that splits ids into voice slot and page position; value
    // notices reach nothing until one is linked.
    void setInstrumentInterface(InstrumentInterface* instrument) override;

    // ---- Style tables, shared by every live interface -----------------------------
    // Built at the first request of their kind. Null outside the table, and for
    // the button table's empty entry.
    static ASliderStyle* getSliderStyle(int index);
    static AKnobStyle* getKnobStyle(int index);
    static ASwitchStyle* getSwitchStyle(int index);
    static AButtonStyle* getButtonStyle(int index);
    static AChoiceStyle* getChoiceStyle(int index);
    static void deleteStyles();
    static int registerCount() { return register_count; }
    // Whether any table is built (for the lifetime checks).
    static bool hasStyles();

    ASliderStyle* GetSliderStyle(int index) override { return getSliderStyle(index); }
    AKnobStyle* GetKnobStyle(int index) override { return getKnobStyle(index); }
    ASwitchStyle* GetSwitchStyle(int index) override { return getSwitchStyle(index); }
    AButtonStyle* GetButtonStyle(int index) override { return getButtonStyle(index); }
    AChoiceStyle* GetChoiceStyle(int index) override { return getChoiceStyle(index); }

    // ---- Listeners ---------------------------------------------------------------
    void setVoiceListener(OrvanVoiceEditListener* listener) { voiceListener = listener; }
    void setLineListener(OrvanLineChangeListener* listener) { lineListener = listener; }
    void setPresetModifListener(OrvanPresetModifListener* listener) { presetListener = listener; }
    // Called by a listener's owner as it goes: the slot is emptied only while
    // it still names that listener.
    void clearVoiceListener(OrvanVoiceEditListener* listener);
    void clearLineListener(OrvanLineChangeListener* listener);
    void clearPresetModifListener(OrvanPresetModifListener* listener);

    // ---- Edited voice slots ----------------------------------------------------------
    // Slots 0..7; any other slot changes nothing and tells nobody.
    void setVoiceEdit(int slot, bool on);
    bool isVoiceEditing(int slot) const;
    int numVoiceEditing() const;

    void presetModified();
    // Also remembers the sound as it is now: the clean sound.
    void presetClean();

    // ---- The clean sound -----------------------------------------------------------
    // A notice that carries the value the clean sound holds marks nothing: a
    // load, a save or a chunk re-sends every value, and the engine's and the
    // host's echoes of those arrive after the preset was reported clean.
    // Without an instance to read (no sound-map side), every notice marks.
    void rememberCleanSound();
    // The clean sound handed over, to outlive this object (an editor closed
    // and opened again makes a new one), and taken back; null hands nothing.
    std::unique_ptr<ParamProgramme> takeCleanSound();
    void restoreCleanSound(std::unique_ptr<ParamProgramme> sound);
    // Whether the instance's sound (its voice slots and global words) differs
    // from the clean one; false without either.
    bool soundDiffersFromClean() const;
    // Whether the last value notice changed the sound (true when none came
    // since the last ask): the editor's own mark after a notice asks this.
    bool takeNoticeMarks();

    // ---- Main panel --------------------------------------------------------------------
    void setMainPanel(OrvanMainPanel* panel) { mainPanel = panel; }
    void clearMainPanel(OrvanMainPanel* panel);
    OrvanMainPanel* getMainPanel() const { return mainPanel; }
    void showAbout();
    void hideAbout();
    // The page changes at the panel's next idle.
    void setPage(int page);

    // ---- Value notices -----------------------------------------------------------------
    // A value reaches the widgets of its page position when its voice slot is
    // edited (or it belongs to no slot); it also names its line to the line
    // listener and marks the preset modified.
    void setParameter(int id, float value) override;
    // The same slot filter; nothing else is told.
    void setHighlight(int id, float value) override;

private:
    struct Split {
        long index;
        long slot;
        long section;
        long base;
    };
    bool split(int id, Split& parts);
    bool reachesWidgets(const Split& parts) const;
    void tellLine(const Split& parts);

    OrvanVoiceEditListener* voiceListener = nullptr;
    OrvanLineChangeListener* lineListener = nullptr;
    OrvanPresetModifListener* presetListener = nullptr;
    bool voiceEdited[kVoiceSlots] = {true, false, false, false, false, false, false, false};
    std::unique_ptr<ParamProgramme> cleanSound;
    bool noticeMarks = true;
    OrvanMainPanel* mainPanel = nullptr;
    OrvanInterface* orvanInterface = nullptr;

    static int register_count;
    // Each an array of owned styles, null until built. The names hide the
    // base's per-interface tables, which this editor leaves empty.
    static ASliderStyle** sliderStyles;
    static AKnobStyle** knobStyles;
    static ASwitchStyle** switchStyles;
    static AButtonStyle** buttonStyles;
    static AChoiceStyle** choiceStyles;

    // In OrvanStyleTables.cpp.
    static void createSliderStyles();
    static void createKnobStyles();
    static void createSwitchStyles();
    static void createButtonStyles();
    static void createChoiceStyles();
};
