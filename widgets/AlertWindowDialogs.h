#pragma once

#include "controlmap/LearnMenuDialogs.h"

// The learn menu's dialogs as modal JUCE alert windows, each running its own
// modal loop on the user-interface thread. They need a display.
class AlertWindowDialogs : public LearnMenuDialogs {
public:
    static constexpr const char* kNameDialogTitle = "New configuration name";
    static constexpr const char* kNameDialogMessage = "Please enter the name of the configuration being saved";
    static constexpr const char* kNameField = "configName";
    static constexpr const char* kNameFieldInitialText = "New Config";
    static constexpr const char* kNameFieldLabel = "Configuration name:";
    static constexpr const char* kSaveButton = "Save";
    static constexpr const char* kCancelButton = "Cancel";

    bool askConfigName(juce::String& name) override;
    void showMessage(const juce::String& title, const juce::String& message) override;
    bool askConfirmation(const juce::String& title, const juce::String& message, const juce::String& confirm,
                         const juce::String& cancel) override;
};
