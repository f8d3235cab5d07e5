#pragma once
#include <juce_core/juce_core.h>

// The modal dialogs of the learn menu. The product shows JUCE alert windows;
// tests answer through a scripted double.
class LearnMenuDialogs {
public:
    virtual ~LearnMenuDialogs() = default;

    // The name dialog for a new configuration. name takes the field's text,
    // also when the dialog is cancelled; true when it was confirmed.
    virtual bool askConfigName(juce::String& name) = 0;
    // A message with the information icon and the default button.
    virtual void showMessage(const juce::String& title, const juce::String& message) = 0;
    // A question with the information icon; true for the confirm button.
    virtual bool askConfirmation(const juce::String& title, const juce::String& message, const juce::String& confirm,
                                 const juce::String& cancel) = 0;
};

// Modal JUCE alert windows, each running its own modal loop on the
// user-interface thread. They need a display.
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
