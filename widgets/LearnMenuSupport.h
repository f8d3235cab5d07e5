#pragma once
#include <juce_core/juce_core.h>

#include "controlmap/ControlMapClient.h"
#include "controlmap/LearnMenuDialogs.h"
#include "platform/vstgui.h"

// The owner of the learn controls; it closes the MIDI assignment window when
// the menu switches learning off or opens a dialog.
class LearnMenuSupportListener {
public:
    virtual void closeLearnWindow() = 0;
};

// The toolbar's MIDI-learn controls: an on/off button for the instance's learn
// mode, and a menu of controller configurations with commands to create one,
// save the current one under a new name and delete it. The toolbar forwards
// the controls' value changes to process.
class LearnMenuSupport {
public:
    static constexpr long kLearnButtonTag = 99000;
    static constexpr long kLearnMenuTag = 99001;
    static constexpr int kMenuBitmap = 99100;
    static constexpr int kMenuPressedBitmap = 99101;
    static constexpr int kLearnButtonBitmap = 99102;  // off above on
    static constexpr long kMenuStyle = 3073;

    static constexpr const char* kControlNewConfigMenuEntry = "New Config";
    static constexpr const char* kControlSaveConfigAsMenuEntry = "Save Config As";
    static constexpr const char* kControlDeleteCurrentConfigMenuEntry = "Delete Current Config";
    static constexpr const char* kControlSaveConfigMenuEntry = "Save Config";
    static constexpr const char* kControlLearnButtonTooltip = "Learn MIDI assignment";
    static constexpr const char* kControlLearnMenuTooltip = "MIDI assignment menu";

    // Menu entries by index; the configurations follow the separator.
    enum MenuIndex : long {
        kNewConfig = 0,
        kSaveConfigAs = 1,
        kDeleteCurrentConfig = 2,
        kSeparator = 3,
        kFirstConfig = 4
    };

    // Without dialogs of its own the menu shows JUCE alert windows.
    explicit LearnMenuSupport(LearnMenuSupportListener* listener, LearnMenuDialogs* dialogs = nullptr);
    LearnMenuSupport(const LearnMenuSupport&) = delete;
    LearnMenuSupport& operator=(const LearnMenuSupport&) = delete;

    // Builds both controls into the container, which owns them from then on.
    void create(CRect& menuSize, CRect& buttonSize, CControlListener* listener, CViewContainer* container,
                ControlMapClient& client);
    // A value change of either control; anything else is ignored.
    void process(CControl* control, ControlMapClient& client);
    void createLearnMenu(ControlMapClient& client);
    void processMenu(CControl* control, ControlMapClient& client);
    // The name dialog; name takes what was typed. True when confirmed.
    bool learnSaveAs(juce::String& name);
    void updateLearnMenu(ControlMapClient& client);
    void updateLearnMode(ControlMapClient& client);
    static CColor getTextColor() { return {203, 188, 169, 255}; }
    // Closes the assignment window and takes both controls off the container.
    void destroy();

    COptionMenu* getMenu() const { return mMenu; }
    COnOffButton* getLearnButton() const { return mLearnButton; }

private:
    // "New Config" and "Save Config As": a name from the dialog, checked, then
    // handed to make.
    template <typename Make>
    void addConfiguration(Make make);
    void deleteCurrentConfiguration(ControlMapClient& client);
    void showError(const juce::String& message);

    COptionMenu* mMenu = nullptr;
    COnOffButton* mLearnButton = nullptr;
    CViewContainer* mContainer = nullptr;
    LearnMenuSupportListener* mListener;
    LearnMenuDialogs* mDialogs;
};
