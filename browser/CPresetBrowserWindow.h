#pragma once
// The "Sound MAP" window: a document window beside the editor holding one
// preset browser. Its close button only hides it, so the browser keeps its
// view, history, snapshots, zoom and filter until the toolbar deletes it.

#include <juce_gui_basics/juce_gui_basics.h>

class CPresetBrowser;
class ISoundMapSupport;

class CPresetBrowserWindow : public juce::DocumentWindow {
public:
    // Not on the desktop yet; the browser is made for support and sized 640 x 542.
    explicit CPresetBrowserWindow(ISoundMapSupport* support);
    ~CPresetBrowserWindow() override;

    void closeButtonPressed() override;

    CPresetBrowser* getBrowser() const { return browser; }

private:
    CPresetBrowser* browser = nullptr;  // owned; the window's content

    JUCE_DECLARE_NON_COPYABLE(CPresetBrowserWindow)
};
