/*
 * Asks the learn menu's questions through JUCE alert windows; each call blocks until the user
 * answers, and the two questions return that answer directly.
 */
#include "widgets/AlertWindowDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

bool AlertWindowDialogs::askConfigName(juce::String& name)
{
    juce::AlertWindow window(kNameDialogTitle, kNameDialogMessage, juce::MessageBoxIconType::QuestionIcon);
    window.addTextEditor(kNameField, kNameFieldInitialText, kNameFieldLabel, false);
    // The number is what the modal loop returns: 1 for Save or Return, 0 for Cancel or Escape.
    window.addButton(kSaveButton, 1, juce::KeyPress(juce::KeyPress::returnKey));
    window.addButton(kCancelButton, 0, juce::KeyPress(juce::KeyPress::escapeKey));
    window.setWantsKeyboardFocus(true);
    window.setAlwaysOnTop(true);
    window.setVisible(true);
    const int result = window.runModalLoop();
    // The text is copied out on Cancel too, so callers must go by the result, not by whether name
    // was filled.
    name = window.getTextEditorContents(kNameField);
    return result == 1;
}

void AlertWindowDialogs::showMessage(const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::InfoIcon, title, message);
}

bool AlertWindowDialogs::askConfirmation(const juce::String& title, const juce::String& message,
                                         const juce::String& confirm, const juce::String& cancel)
{
    return juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::InfoIcon, title, message, confirm, cancel,
                                              nullptr, nullptr);
}
