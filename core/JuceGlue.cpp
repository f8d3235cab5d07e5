#include "core/JuceGlue.h"

#include "browser/CMapLookAndFeel.h"
#include "core/PreferencesManager.h"
#include "platform/PlatformCursor.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <dlfcn.h>

#include <cstdlib>
#include <memory>

namespace {

bool running = false;
juce::TooltipWindow* tooltipWindow = nullptr;

// Kept across juceTerminate and a later juceInit; freed with the process (or
// when the plug-in object is unloaded), after JUCE no longer points at it.
std::unique_ptr<CMapLookAndFeel>& lookAndFeelHolder()
{
    static std::unique_ptr<CMapLookAndFeel> holder;
    return holder;
}

bool onMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

// Any round trip to the X server (a pointer query of the tooltips, a repaint)
// makes Xlib read the events waiting on the display's socket into its own
// queue, where the loop's poll no longer sees them: clicks would wait there
// until the next event arrived. A host's run loop would call each descriptor's
// callback; between idles nothing does, so each pump starts with that.
void dispatchQueuedDescriptorEvents()
{
    for (int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(fd);
}

void runMessageLoop(int milliseconds)
{
    if (!onMessageThread())
        return;
    dispatchQueuedDescriptorEvents();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// libXext frees its process-wide record of the Generic Event Extension when
// the last display registered there closes, and nothing guards that record: a
// display opened on one thread while another thread closes the process's last
// one writes into freed memory. Each plug-in module runs its own JUCE, which
// opens a display when its first instance starts and closes it when its last
// one goes, on whatever threads the host uses (two hosts scanning at once, or
// both plug-ins in one session). One connection registered there and kept for
// the process's life keeps the record alive. Loaded as JUCE loads X, so a
// machine without X still runs the plug-ins.
void keepGenericEventRecordAlive()
{
    static void* keptDisplay = nullptr;  // the instance lock guards it
    if (keptDisplay != nullptr)
        return;
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    void* xext = x11 != nullptr ? ::dlopen("libXext.so.6", RTLD_NOW | RTLD_LOCAL) : nullptr;
    using OpenDisplay = void* (*)(const char*);
    using QueryExtension = int (*)(void*, int*, int*);
    auto openDisplay = reinterpret_cast<OpenDisplay>(xext != nullptr ? ::dlsym(x11, "XOpenDisplay") : nullptr);
    auto registerDisplay = reinterpret_cast<QueryExtension>(xext != nullptr ? ::dlsym(xext, "XGEQueryExtension")
                                                                            : nullptr);
    // The display JUCE opens.
    const char* name = std::getenv("DISPLAY");
    if (openDisplay != nullptr && registerDisplay != nullptr)
        keptDisplay = openDisplay(name != nullptr && *name != 0 ? name : ":0.0");
    if (keptDisplay == nullptr) {
        if (xext != nullptr)
            ::dlclose(xext);
        if (x11 != nullptr)
            ::dlclose(x11);
        return;
    }
    // The query registers the display, whether the server has the extension
    // or not. The connection and both libraries stay for the process's life.
    int eventBase = 0, errorBase = 0;
    registerDisplay(keptDisplay, &eventBase, &errorBase);
    // So does this module, which knows the connection: unloaded and loaded
    // again by a host rescanning, it would open one more each time.
    Dl_info self{};
    if (::dladdr(reinterpret_cast<void*>(&keepGenericEventRecordAlive), &self) != 0 && self.dli_fname != nullptr)
        ::dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// Without a display JUCE cannot ask where the pointer is; the tooltip window
// and the cursor calls would crash there.
bool hasDisplay()
{
    return !juce::Desktop::getInstance().isHeadless();
}

}  // namespace

void juceInit()
{
    keepGenericEventRecordAlive();
    juce::initialiseJuce_GUI();
    running = true;

    if (tooltipWindow == nullptr && hasDisplay())
        tooltipWindow = new juce::TooltipWindow(nullptr, 300);

    juce::Font::setFallbackFontName("Verdana");

    auto& lookAndFeel = lookAndFeelHolder();
    if (lookAndFeel == nullptr)
        lookAndFeel = std::make_unique<CMapLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel.get());
}

void juceTerminate()
{
    if (!running)
        return;

    // The store's save timer must not survive the framework: JUCE's timer
    // thread is rebuilt by the next juceInit and would not know it. Saving now
    // also puts the last changes on disk.
    if (auto* store = PreferencesManagerImp::getInstanceIfCreated()) {
        store->saveIfNeeded();
        store->stopTimer();
        store->dispatchPendingMessages();
        // The next first instance reads the file into a new store; kept, this
        // one would be lost when a host unloads the module.
        PreferencesManagerImp::deleteInstance();
    }

    if (tooltipWindow != nullptr) {
        tooltipWindow->removeFromDesktop();
        delete tooltipWindow;
        tooltipWindow = nullptr;
    }

    const int windowCount = juce::TopLevelWindow::getNumTopLevelWindows();
    for (int i = 0; i < windowCount; ++i) {
        if (auto* window = juce::TopLevelWindow::getTopLevelWindow(0)) {
            window->removeFromDesktop();
            delete window;
            jucePostDeletePeerHandling();
        }
    }

    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    juce::shutdownJuce_GUI();
    running = false;
}

bool juceIsRunning()
{
    return running;
}

void jucePostDeletePeerHandling()
{
    for (int i = 0; i < 3; ++i)
        runMessageLoop(2);
}

void juceIdle(int milliseconds)
{
    if (running)
        runMessageLoop(milliseconds);
}

void showCursor()
{
    showPointer();
}

void hideCursor()
{
    hidePointer();
}

CMapLookAndFeel* getCMapLookAndFeel()
{
    return lookAndFeelHolder().get();
}
