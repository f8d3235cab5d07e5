#include "platform/JuceGlue.h"

#include "platform/PlatformCursor.h"
#include "platform/SharedLibraries.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace juce {
// JUCE's Linux loop: dispatches what is pending on its descriptors (no wait
// when asked to return); the same declaration JUCE's own plug-in client uses.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce

// JUCE's X display, from the one file that sees JUCE's X11 declarations.
void* juceXDisplay();

namespace {

std::atomic<bool> running{false};
std::atomic<void (*)()> shutdownHook{nullptr};
juce::TooltipWindow* tooltipWindow = nullptr;

// Kept across juceTerminate and a later juceInit; freed with the process (or
// when the plug-in object is unloaded), after JUCE no longer points at it.
std::unique_ptr<juce::LookAndFeel>& lookAndFeelHolder()
{
    static std::unique_ptr<juce::LookAndFeel> holder;
    return holder;
}

long nowMillis()
{
    return static_cast<long>(juce::Time::getMillisecondCounter());
}

// Sends what the holder asked of the X server (an editor's window mapped by
// effEditOpen, a repaint) before another thread holds the GUI: Xlib keeps
// requests in the connection's buffer until a flush, and the editor's window
// stayed unmapped for seconds when the host thread that opened it let go,
// so the first clicks went to the host's window.
void flushFrameworkDisplay();

// Who may touch JUCE: one thread at a time, any thread. The holder is JUCE's
// message thread while it holds; a thread holding it may enter again.
//
// A holder may keep it for long only inside a modal loop (a menu, an alert,
// the map builder's progress window), which runs JUCE's messages. A waiter
// that closes windows asks, through such a message, that the loop end; the
// message acts only if, when the holder runs it, the waiter still waits, the
// holder is still in a modal loop, and that loop belongs to the editor the
// waiter closes (or the waiter closes everything, or has waited past the
// close limit). A message left queued after its wait ended does nothing: a
// menu opened later stays open, and another editor's open or close leaves the
// musician's menu alone.
class GuiLock {
public:
    // wait < 0: until free. owner: the editor the work is for; closing: the
    // work closes owner's windows (a null owner: every window).
    bool enter(int waitMilliseconds, const void* owner, bool closing)
    {
        const auto me = std::this_thread::get_id();
        if (holder.load(std::memory_order_relaxed) == me) {
            ++depth;
            owners.push_back(owner);
            return true;
        }
        {
            std::unique_lock<std::mutex> lock(mutex);
            const auto start = std::chrono::steady_clock::now();
            // Alive while this wait lasts; the messages posted for it look.
            std::shared_ptr<std::atomic<bool>> waiting;
            auto nextAsk = std::chrono::milliseconds(kAskEveryMilliseconds);
            while (holder.load(std::memory_order_relaxed) != std::thread::id()) {
                const auto waited = std::chrono::steady_clock::now() - start;
                if (waitMilliseconds >= 0 && waited >= std::chrono::milliseconds(waitMilliseconds))
                    break;
                // Asked again and again: the holder may be between two modal
                // loops (a menu closed, the next alert not yet open) when one
                // request arrives.
                if (closing && waited >= nextAsk) {
                    nextAsk += std::chrono::milliseconds(kAskEveryMilliseconds);
                    if (waiting == nullptr)
                        waiting = std::make_shared<std::atomic<bool>>(true);
                    const bool anyOwner = owner == nullptr ||
                                          waited >= std::chrono::milliseconds(juceCloseWaitLimitMilliseconds);
                    lock.unlock();
                    askModalLoopsToEnd(waiting, owner, anyOwner);
                    lock.lock();
                    continue;
                }
                auto slice = std::chrono::milliseconds(20);
                if (waitMilliseconds >= 0)
                    slice = std::min(slice, std::chrono::milliseconds(waitMilliseconds) -
                                                std::chrono::duration_cast<std::chrono::milliseconds>(waited));
                released.wait_for(lock, std::max(slice, std::chrono::milliseconds(1)));
            }
            if (waiting != nullptr)
                waiting->store(false);
            if (holder.load(std::memory_order_relaxed) != std::thread::id())
                return false;
            holder.store(me, std::memory_order_relaxed);
        }
        depth = 1;
        owners.assign(1, owner);
        // JUCE checks the thread it dispatches on against this.
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
            mm->setCurrentThreadAsMessageThread();
        return true;
    }

    void leave()
    {
        owners.pop_back();
        if (--depth > 0)
            return;
        flushFrameworkDisplay();
        {
            const std::lock_guard<std::mutex> lock(mutex);
            holder.store(std::thread::id(), std::memory_order_relaxed);
        }
        released.notify_all();
    }

    bool heldHere() const { return holder.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

    // On the holder's thread: whether one of its scopes works for owner. A
    // holder that works for no editor (the module thread dispatching for a
    // host that never idles) runs loops whose editor is unknown: any editor's.
    bool worksFor(const void* owner) const
    {
        const bool forNone = std::all_of(owners.begin(), owners.end(), [](const void* o) { return o == nullptr; });
        return forNone || std::find(owners.begin(), owners.end(), owner) != owners.end();
    }

    // Posts the request that the holder end its modal loops: it acts while
    // waiting is true, on the holder's thread, when the holder is in a modal
    // loop and it works for owner (or anyOwner).
    static void askModalLoopsToEnd(const std::shared_ptr<std::atomic<bool>>& waiting, const void* owner, bool anyOwner);

private:
    static constexpr int kAskEveryMilliseconds = 100;

    std::mutex mutex;
    std::condition_variable released;
    std::atomic<std::thread::id> holder{};
    int depth = 0;                    // the holder's alone
    std::vector<const void*> owners;  // the holder's alone: whom its scopes work for, innermost last
};

GuiLock& guiLock()
{
    static GuiLock lock;
    return lock;
}

void GuiLock::askModalLoopsToEnd(const std::shared_ptr<std::atomic<bool>>& waiting, const void* owner, bool anyOwner)
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;
    juce::MessageManager::callAsync([waiting, owner, anyOwner] {
        GuiLock& lock = guiLock();
        if (!waiting->load() || !lock.heldHere() || !(anyOwner || lock.worksFor(owner)))
            return;
        auto* modals = juce::ModalComponentManager::getInstanceWithoutCreating();
        if (modals != nullptr && modals->getNumModalComponents() > 0)
            modals->cancelAllModalComponents();
    });
}

bool onMessageThread()
{
    return guiLock().heldHere() && juce::MessageManager::getInstanceWithoutCreating() != nullptr;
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

// JUCE's own modal loops (menus, alerts, the progress window) wait on the
// sockets alone, and their round trips (a menu asks for the pointer twenty
// times a second) read waiting events into Xlib's queue, where a click stayed
// unseen until another event came. A message of its own runs them: a menu
// they open must not run inside JUCE's timer pass, which holds every timer back.
class QueuedEventsTimer : public juce::Timer {
    void timerCallback() override
    {
        juce::MessageManager::callAsync([] { dispatchQueuedDescriptorEvents(); });
    }
};
std::unique_ptr<QueuedEventsTimer> queuedEventsTimer;

void readyClientsForInput();

void runMessageLoop(int milliseconds)
{
    if (!onMessageThread())
        return;
    readyClientsForInput();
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
// The instance lock guards the writes; the X error handler reads it on any thread.
std::atomic<void*> keptDisplay{nullptr};
void* x11Library = nullptr;

void flushFrameworkDisplay()
{
    void* display = juceXDisplay();
    if (display == nullptr || x11Library == nullptr)
        return;
    using Flush = int (*)(void*);
    if (auto flush = reinterpret_cast<Flush>(sharedLibrarySymbol(x11Library, "XFlush")))
        flush(display);
}

void keepGenericEventRecordAlive()
{
    if (keptDisplay != nullptr)
        return;
    void* x11 = openSharedLibrary("libX11.so.6");
    void* xext = x11 != nullptr ? openSharedLibrary("libXext.so.6") : nullptr;
    using OpenDisplay = void* (*)(const char*);
    using QueryExtension = int (*)(void*, int*, int*);
    auto openDisplay = reinterpret_cast<OpenDisplay>(xext != nullptr ? sharedLibrarySymbol(x11, "XOpenDisplay")
                                                                     : nullptr);
    auto registerDisplay = reinterpret_cast<QueryExtension>(sharedLibrarySymbol(xext, "XGEQueryExtension"));
    // The display JUCE opens.
    const char* name = std::getenv("DISPLAY");
    void* display = nullptr;
    if (openDisplay != nullptr && registerDisplay != nullptr)
        display = openDisplay(name != nullptr && *name != 0 ? name : ":0.0");
    // Without a display the libraries stay loaded all the same: an unload here
    // runs exit-time finalisers while other threads start instances.
    if (display == nullptr)
        return;
    // The query registers the display, whether the server has the extension
    // or not. The connection and both libraries stay for the process's life.
    int eventBase = 0, errorBase = 0;
    registerDisplay(display, &eventBase, &errorBase);
    keptDisplay.store(display);
    x11Library = x11;
    // So does this module, which knows the connection: unloaded and loaded
    // again by a host rescanning, it would open one more each time. Staying
    // also keeps the X error handler below valid in every host's chain.
    keepModuleLoaded(reinterpret_cast<const void*>(&keepGenericEventRecordAlive));
}

// JUCE asks for the window-manager protocol atoms only if they exist and puts
// the zero it gets for a missing one into its windows' properties: on an X
// server with no window manager the first window ends the host with BadAtom.
// Created here, on the kept connection, they exist for the server's life.
void internWindowManagerAtoms()
{
    // Kept open, the connection keeps the server from resetting: once is enough.
    static bool made = false;
    void* display = keptDisplay.load();
    if (display == nullptr || made)
        return;
    made = true;
    using InternAtom = unsigned long (*)(void*, const char*, int);
    using Sync = int (*)(void*, int);
    auto intern = reinterpret_cast<InternAtom>(sharedLibrarySymbol(x11Library, "XInternAtom"));
    auto sync = reinterpret_cast<Sync>(sharedLibrarySymbol(x11Library, "XSync"));
    if (intern == nullptr || sync == nullptr)
        return;
    for (const char* atom :
         {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "WM_STATE", "WM_CHANGE_STATE"})
        intern(display, atom, 0);
    sync(display, 0);
}

// An X error on a connection of this module (JUCE's or the kept one) is about
// the plug-in's own windows: a window the host destroyed under the editor, a
// request racing the host's own clean-up. Inside a plug-in JUCE installs no
// handler, so such an error would reach the host's, and Xlib's default one
// ends the process. The module's handler takes those and hands every other
// error to the handler it found, so the host's own errors go where they went.
// It is put in by the first juceInit with a display and taken out by the last
// juceTerminate when it is still the process's handler; when someone put one
// in after it, it stays in their chain (the module is never unloaded once it
// has a display) and passes everything on.
using XErrorHandlerFunction = int (*)(void*, void*);
std::atomic<XErrorHandlerFunction> previousErrorHandler{nullptr};
bool errorHandlerInChain = false;
std::atomic<void*> frameworkDisplay{nullptr};
std::atomic<int> errorsTaken{0};

int takeOwnXErrors(void* display, void* event)
{
    if (display != nullptr && (display == frameworkDisplay.load() || display == keptDisplay.load())) {
        // Error code, request and resource of the XErrorEvent, for a note.
        struct Head {
            int type;
            void* display;
            unsigned long resource;
            unsigned long serial;
            unsigned char code, request, minor;
        };
        const auto* head = static_cast<const Head*>(event);
        if (errorsTaken.fetch_add(1) < 5 && head != nullptr)
            std::fprintf(stderr, "Orvana: X error %d (request %d) on the plug-in's window 0x%lx ignored\n", head->code,
                         head->request, head->resource);
        return 0;
    }
    const XErrorHandlerFunction previous = previousErrorHandler.load();
    return previous != nullptr ? previous(display, event) : 0;
}

XErrorHandlerFunction swapErrorHandler(XErrorHandlerFunction handler)
{
    using SetErrorHandler = XErrorHandlerFunction (*)(XErrorHandlerFunction);
    auto set = reinterpret_cast<SetErrorHandler>(sharedLibrarySymbol(x11Library, "XSetErrorHandler"));
    return set != nullptr ? set(handler) : nullptr;
}

void takeOwnXErrorsFrom(void* display)
{
    frameworkDisplay.store(display);
    if (errorHandlerInChain || x11Library == nullptr)
        return;
    previousErrorHandler.store(swapErrorHandler(&takeOwnXErrors));
    errorHandlerInChain = true;
}

void stopTakingOwnXErrors()
{
    frameworkDisplay.store(nullptr);
    if (!errorHandlerInChain)
        return;
    const XErrorHandlerFunction current = swapErrorHandler(previousErrorHandler.load());
    if (current == &takeOwnXErrors) {
        errorHandlerInChain = false;
        return;
    }
    // Someone's handler came after this one and chains to it: theirs stays.
    swapErrorHandler(current);
}

// ---- The module's message thread ---------------------------------------------------

std::mutex idleClientsLock;
std::vector<JuceIdleClient*> idleClients;

// Whether the module thread has work: JUCE's messages while no editor is
// open, or an editor its host has stopped idling.
bool moduleThreadDue()
{
    const std::lock_guard<std::mutex> lock(idleClientsLock);
    const long now = nowMillis();
    if (idleClients.empty())
        return true;
    return std::any_of(idleClients.begin(), idleClients.end(), [now](const JuceIdleClient* client) {
        return now - client->lastHostIdle() > JuceIdleClient::kSilentMilliseconds;
    });
}

JuceIdleClient* nextSilentClient(std::vector<JuceIdleClient*>& done)
{
    const std::lock_guard<std::mutex> lock(idleClientsLock);
    const long now = nowMillis();
    for (JuceIdleClient* client : idleClients)
        if (now - client->lastHostIdle() > JuceIdleClient::kSilentMilliseconds &&
            std::find(done.begin(), done.end(), client) == done.end()) {
            done.push_back(client);
            return client;
        }
    return nullptr;
}

// Each picked under the lock and called outside it: the call idles the
// client, whose own dispatch comes back here.
void readyClientsForInput()
{
    std::vector<JuceIdleClient*> done;
    for (;;) {
        JuceIdleClient* next = nullptr;
        {
            const std::lock_guard<std::mutex> lock(idleClientsLock);
            for (JuceIdleClient* client : idleClients)
                if (std::find(done.begin(), done.end(), client) == done.end()) {
                    next = client;
                    break;
                }
        }
        if (next == nullptr)
            return;
        done.push_back(next);
        next->readyForInput();
    }
}

void dispatchPendingMessages()
{
    readyClientsForInput();
    dispatchQueuedDescriptorEvents();
    // Bounded: a message that posts another must not keep the GUI for ever.
    for (int batch = 0; batch < 64 && juce::dispatchNextMessageOnSystemQueue(true); ++batch) {
    }
}

class ModuleMessageThread {
public:
    ModuleMessageThread() : thread([this] { run(); }) {}
    ~ModuleMessageThread()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        // A modal loop this thread runs ends when asked; the request dies
        // with the thread, so no later menu meets it.
        const auto waiting = std::make_shared<std::atomic<bool>>(true);
        GuiLock::askModalLoopsToEnd(waiting, nullptr, true);
        thread.join();
        waiting->store(false);
    }

private:
    void run()
    {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait_for(lock, std::chrono::milliseconds(10), [this] { return stopping; });
                if (stopping)
                    return;
            }
            if (!moduleThreadDue())
                continue;
            const JuceGuiAttempt gui(0);
            if (!gui.entered())
                continue;
            dispatchPendingMessages();
            std::vector<JuceIdleClient*> done;
            while (JuceIdleClient* client = nextSilentClient(done))
                client->idleForSilentHost();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;
};

std::unique_ptr<ModuleMessageThread> moduleThread;

// Without a display JUCE cannot ask where the pointer is; the tooltip window
// and the cursor calls would crash there.
bool hasDisplay()
{
    return !juce::Desktop::getInstance().isHeadless();
}

}  // namespace

void juceInternWindowManagerAtoms()
{
    keepGenericEventRecordAlive();
    internWindowManagerAtoms();
}

void juceInit(std::unique_ptr<juce::LookAndFeel> (*createLookAndFeel)())
{
    juceInternWindowManagerAtoms();
    const JuceGuiScope gui;
    juce::initialiseJuce_GUI();
    running.store(true);

    const bool display = hasDisplay();
    if (display)
        takeOwnXErrorsFrom(juceXDisplay());

    if (tooltipWindow == nullptr && display)
        tooltipWindow = new juce::TooltipWindow(nullptr, 300);
    if (queuedEventsTimer == nullptr && display) {
        queuedEventsTimer = std::make_unique<QueuedEventsTimer>();
        queuedEventsTimer->startTimer(10);
    }

    juce::Font::setFallbackFontName("Verdana");

    auto& lookAndFeel = lookAndFeelHolder();
    if (lookAndFeel == nullptr && createLookAndFeel != nullptr)
        lookAndFeel = createLookAndFeel();
    juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel.get());

    // Without a display there are no windows to serve: the caller stays the
    // message thread, and whoever idles runs the timers.
    if (display && moduleThread == nullptr)
        moduleThread = std::make_unique<ModuleMessageThread>();
}

#if defined(__SANITIZE_THREAD__)
extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char* file, int line);

namespace {
// The thread-sanitizer build links JUCE uninstrumented: how JUCE waits for
// its threads to end is invisible there, so the objects those threads last
// used look raced when JUCE frees them at shutdown. Only those frees go unseen.
struct UninstrumentedJuceShutdown {
    UninstrumentedJuceShutdown() { AnnotateIgnoreWritesBegin(__FILE__, __LINE__); }
    ~UninstrumentedJuceShutdown() { AnnotateIgnoreWritesEnd(__FILE__, __LINE__); }
};
}  // namespace
#else
namespace {
struct UninstrumentedJuceShutdown {
    UninstrumentedJuceShutdown() {}  // user-provided: a scope guard, never "unused"
};
}  // namespace
#endif

void juceTerminate()
{
    if (!running.load())
        return;
    // Before taking the GUI: the thread may hold it in a modal loop.
    moduleThread.reset();
    // Every window goes: a modal loop still running ends.
    const JuceGuiCloseScope gui(nullptr);

    if (auto hook = shutdownHook.load())
        hook();

    queuedEventsTimer.reset();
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
    {
        const UninstrumentedJuceShutdown shutdown;
        juce::shutdownJuce_GUI();
    }
    // JUCE's display is closed now; an error of its last requests came before.
    stopTakingOwnXErrors();
    running.store(false);
}

void juceSetShutdownHook(void (*hook)())
{
    shutdownHook.store(hook);
}

bool juceIsRunning()
{
    return running.load();
}

JuceGuiScope::JuceGuiScope(const void* owner) : JuceGuiScope(owner, false)
{
}

JuceGuiScope::JuceGuiScope(const void* owner, bool closing)
{
    guiLock().enter(-1, owner, closing);
}

JuceGuiScope::~JuceGuiScope()
{
    guiLock().leave();
}

JuceGuiAttempt::JuceGuiAttempt(int waitMilliseconds, const void* owner)
    : held(guiLock().enter(std::max(0, waitMilliseconds), owner, false))
{
}

JuceGuiAttempt::~JuceGuiAttempt()
{
    if (held)
        guiLock().leave();
}

bool juceHoldsGui()
{
    return guiLock().heldHere();
}

void JuceIdleClient::hostIdled()
{
    lastIdle.store(nowMillis(), std::memory_order_relaxed);
}

void juceAddIdleClient(JuceIdleClient* client)
{
    if (client == nullptr)
        return;
    const std::lock_guard<std::mutex> lock(idleClientsLock);
    if (std::find(idleClients.begin(), idleClients.end(), client) == idleClients.end())
        idleClients.push_back(client);
}

void juceRemoveIdleClient(JuceIdleClient* client)
{
    const std::lock_guard<std::mutex> lock(idleClientsLock);
    idleClients.erase(std::remove(idleClients.begin(), idleClients.end(), client), idleClients.end());
}

void jucePostDeletePeerHandling()
{
    for (int i = 0; i < 3; ++i)
        juceIdle(2);
}

void juceIdle(int milliseconds)
{
    if (!running.load())
        return;
    // Briefly: the holder may be another host thread in its own idle.
    const JuceGuiAttempt gui(20);
    if (!gui.entered())
        return;
    if (milliseconds > 0)
        runMessageLoop(milliseconds);
    else if (onMessageThread())
        dispatchPendingMessages();
}

void showCursor()
{
    showPointer();
}

void hideCursor()
{
    hidePointer();
}

juce::LookAndFeel* getOrvanaLookAndFeel()
{
    return lookAndFeelHolder().get();
}
