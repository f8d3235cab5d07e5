#pragma once
#include <juce_core/juce_core.h>

// The modal dialogs of the learn menu, filled in by its caller: the toolbar's
// learn menu shows JUCE alert windows (widgets/AlertWindowDialogs.h); tests
// answer through a scripted double.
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
