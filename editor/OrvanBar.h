#pragma once
// The editor's toolbar: the 21-pixel strip across the top of the editor with
// the bank, sub-bank and preset names and menus, the save menus, save,
// previous and next, bank import and export, the MIDI lamp, the polyphony
// multiplier, the delay and chorus switches, the sound-map button, the MIDI
// learn controls and the two page buttons. Plain VSTGUI controls, not widgets.
//
// Notices may come from any thread (tree changes, programme changes): they only
// raise flags, and the menus and names are rebuilt at the next idle, so any
// number of notices between two idles gives one rebuild.

#include <atomic>
#include <vector>

#include "core/ParamIds.h"
#include "widgets/LearnMenuSupport.h"
#include "editor/OrvanEditorListeners.h"
#include "browser/SMToolbarSupport.h"
#include "editor/ToolbarTextEdit.h"
#include "platform/vstgui.h"
#include "presets/PresetTreeListener.h"
#include "widgets/AParameterReceptor.h"

class OrvanGuiInterface;
class OrvanInterface;

class OrvanBar : public CViewContainer,
                 public CControlListener,
                 public AParameterReceptor,
                 public PresetTreeListener,
                 public OrvanPresetModifListener,
                 public SMToolbarSupport,
                 public LearnMenuSupportListener {
public:
    enum Tag : long {
        kSaveTag = 5000,
        kBankNameTag = 5001,
        kSubBankNameTag = 5002,
        kPresetNameTag = 5003,
        kPageWholeTag = 5004,
        kPageKeyboardTag = 5005,
        kPreviousTag = 5006,
        kNextTag = 5007,
        kSaveMenuTag = 5008,
        kSaveSubBankMenuTag = 5009,
        kSavePresetMenuTag = 5010,
        kMidiLampTag = 5011,
        kImportTag = 5012,
        kExportTag = 5013,
        // Controls that show a parameter carry its id as their tag.
        kChorusTag = kIdChorusOn,
        kDelayTag = kIdDelayOn,
        kPolyLampTag = kIdMultiMode,
        kBankMenuTag = kIdSelectBank,
        kSubBankMenuTag = kIdSelectSubBank,
        kPresetMenuTag = kIdSelectPreset,
        kPolyMenuTag = kIdPolyphony,
        kSoundMapTag = kIdSoundMapOpen,
    };
    static constexpr int kHeight = 21;
    // The shown names: 31 characters and the terminator.
    static constexpr int kNameSize = 32;
    // The plug-in keeps each current name in 24 bytes: longer names are refused.
    static constexpr int kLongestStoredName = 23;
    static constexpr long kMidiLampHoldMs = 500;
    static constexpr long kTooltipDelayMs = 500;

    OrvanBar(const CRect& size, CFrame* frame, CBitmap* background, OrvanInterface* adapter, OrvanGuiInterface* gui);
    ~OrvanBar() override;
    OrvanBar(const OrvanBar&) = delete;
    OrvanBar& operator=(const OrvanBar&) = delete;

    // Both draw only while the toolbar belongs to a frame.
    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;

    // At every editor idle: the MIDI lamp, a flagged rebuild, the sound map.
    virtual void idle();
    // The plug-in changed programme: the shown preset is clean, all is rebuilt.
    void programChanged();
    void presetModified() override;
    void presetClean() override;
    void valueChanged(CControl* control) override;
    // Receptor of the chorus, delay, part mode, polyphony and sound map ids.
    void setParameter(int id, float value) override;
    void setHighlight(float value) override {}
    void BankListChanged() override;
    void SubBankListChanged() override;
    void PresetListChanged() override;
    void closeLearnWindow() override;
    void processWindowVisibilityChanged(juce::DocumentWindow* window) override;

    // The names from the plug-in, "* " before the preset's while it is modified.
    void updatePresetDisplay();
    // Every menu again from the preset tree.
    void buildMenuBanks();
    // 1 to 31 characters, each a letter, a digit or one of _ ( ) + - . &
    static bool checkName(const char* name);
    static void setTooltip(CControl* control, const char* text);

    // The bank (and sub-bank) a menu belongs to; false, outputs unchanged, for
    // a menu of no bank. The save menus count their bank from the first
    // writable bank.
    bool lookForSBankMenu(COptionMenu* menu, int& bank) const;
    bool lookForPresetMenu(COptionMenu* menu, int& bank, int& subBank) const;
    bool lookForSBankSaveMenu(COptionMenu* menu, int& bank) const;
    bool lookForPresetSaveMenu(COptionMenu* menu, int& bank, int& subBank) const;

    // ---- What the toolbar shows, for the editor and for tests --------------------
    bool isPresetModified() const { return modified; }
    // Shows the mark as an earlier toolbar of the same editor left it.
    void restorePresetMark(bool marked);
    bool isMidiLampOn() const { return midiLampOn; }
    ToolbarTextEdit* getNameField(int level) const { return nameFields[level]; }
    COptionMenu* getBankMenu() const { return bankMenu; }
    COptionMenu* getSaveMenu() const { return saveMenu; }
    COptionMenu* getShownSubBankMenu() const { return shownSubBankMenu; }
    COptionMenu* getShownPresetMenu() const { return shownPresetMenu; }
    COptionMenu* getPolyMenu() const { return polyMenu; }
    COptionMenu* getExportMenu() const { return exportMenu; }
    CControl* getControl(long tag) const;
    LearnMenuSupport& getLearnMenu() { return learnMenu; }

private:
    // One bank's menus, each held by its parent menu's entry.
    struct BankMenus {
        bool writable = false;
        long entry = -1;  // its position in the bank menu
        COptionMenu* subBankMenu = nullptr;
        COptionMenu* saveSubBankMenu = nullptr;  // writable banks only
        std::vector<COptionMenu*> presetMenus;
        std::vector<COptionMenu*> savePresetMenus;  // writable banks only
        std::vector<long> presetCounts;
    };

    void createComponents();
    void deleteComponents();
    // Takes the menus off the toolbar and lets the two top menus go, with every
    // nested menu they hold.
    void releaseMenus();
    void menuChosen(COptionMenu* menu);
    void nameCommitted(long tag, const ToolbarTextEdit& field);
    template <typename Control>
    Control* place(Control* control, const char* tooltip, bool withArea = false);

    OrvanInterface* adapter;
    OrvanGuiInterface* gui;
    CTooltipSupport* tooltipSupport = nullptr;
    CKickButton* saveButton = nullptr;
    std::atomic<bool> modified{false};
    std::atomic<bool> rebuildAll{false};
    std::atomic<bool> rebuildMenus{false};
    char bankName[kNameSize] = {};
    char subBankName[kNameSize] = {};
    char presetName[kNameSize] = {};
    ToolbarTextEdit* nameFields[3] = {};

    COptionMenu* saveMenu = nullptr;
    COptionMenu* bankMenu = nullptr;
    COptionMenu* shownBankMenu = nullptr;
    COptionMenu* shownSubBankMenu = nullptr;
    COptionMenu* shownPresetMenu = nullptr;
    std::vector<BankMenus> banks;
    int factoryBanks = 0;   // m: the banks before the first writable one
    int bankCount = 0;      // N, "All" included
    int writableBanks = 0;  // W
    long newBankEntry = -1;
    long deleteBankEntry = -1;
    long saveNewBankEntry = -1;

    COptionMenu* polyMenu = nullptr;
    CKickButton* previousButton = nullptr;
    CKickButton* nextButton = nullptr;
    CKickButton* pageButtons[2] = {};
    CMovieBitmap* midiLamp = nullptr;
    bool midiLampOn = false;
    long midiLampOffTime = 0;
    CMovieBitmap* polyLamp = nullptr;
    COnOffButton* delaySwitch = nullptr;
    COnOffButton* chorusSwitch = nullptr;
    COnOffButton* soundMapButton = nullptr;
    CKickButton* importButton = nullptr;
    COptionMenu* exportMenu = nullptr;
    LearnMenuSupport learnMenu{this};
};
