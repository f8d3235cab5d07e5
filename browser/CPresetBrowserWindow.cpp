#include "browser/CPresetBrowserWindow.h"

#include "browser/CPresetBrowser.h"

CPresetBrowserWindow::CPresetBrowserWindow(ISoundMapSupport* support)
    : juce::DocumentWindow("Sound MAP", juce::Colours::white, juce::DocumentWindow::closeButton, false)
{
    setUsingNativeTitleBar(true);
    browser = new CPresetBrowser(support);
    setContentNonOwned(browser, true);
}

CPresetBrowserWindow::~CPresetBrowserWindow()
{
    // The browser goes before the window's own teardown, which must not find
    // it as content any more.
    CPresetBrowser* content = browser;
    browser = nullptr;
    clearContentComponent();
    delete content;
}

void CPresetBrowserWindow::closeButtonPressed()
{
    setVisible(false);
}
