#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

// Starts the GUI framework for the process: run by the first plug-in instance,
// inside the instance lock. The first start with a display also opens one X
// connection that stays open for the process's life (other threads may open
// and close displays meanwhile) and interns there the window-manager atoms
// JUCE's windows need, so that an X server with no window manager works.
//
// Who runs JUCE's messages: Linux hosts give the plug-in no message loop, and
// they call the editor from different threads (one host idles it from the
// thread that made the instance, another from its own plug-in thread, a third
// never). So the framework has no fixed message thread. Whichever thread holds
// the GUI (a JuceGuiScope) is JUCE's message thread while it holds it: a
// host's editor call, or the module's own message thread, which dispatches
// JUCE's messages whenever no editor is open or an open one has not been idled
// by its host for a while, and then idles that editor itself. With a display
// and a framework running the module thread runs; without a display the
// thread that called juceInit stays the message thread, as before.
// The first one that has createLookAndFeel makes the process-wide look-and-feel
// with it (the browser's, handed in by the plug-in: the core names no browser
// class), kept for the rest of the process; until then JUCE's own applies.
void juceInit(std::unique_ptr<juce::LookAndFeel> (*createLookAndFeel)());

// What juceInit does first: opens the kept X connection and makes the
// window-manager atoms there. For programs that start JUCE themselves (test
// rigs) and open windows on an X server that may have no window manager.
void juceInternWindowManagerAtoms();

// Stops it again: run by the last plug-in instance, inside the instance lock.
// Stops the module's message thread, runs the shutdown hook (which saves pending
// preferences and deletes the store), deletes the tooltip window and every
// top-level window, then shuts JUCE down.
// The look-and-feel survives for the next juceInit.
void juceTerminate();

// What juceTerminate runs holding the GUI, before any window goes and JUCE
// shuts down: a layer above ends there what lives on JUCE's timers (the
// preferences store saves and goes). One hook; a later call replaces it.
void juceSetShutdownHook(void (*hook)());

// True between juceInit and juceTerminate.
bool juceIsRunning();

// Holds the GUI for the current thread: waits until no other thread holds it,
// then makes this thread JUCE's message thread. Nests on one thread. Every
// host call that touches a window or a widget runs inside one; the audio
// thread never takes one. owner is the editor the work is for (null: none):
// a modal loop run while this thread holds the GUI for owner belongs to owner.
// This wait ends nobody's modal loop: a holder in one (a menu the musician
// has open) is waited for.
class JuceGuiScope {
public:
    explicit JuceGuiScope(const void* owner = nullptr);
    ~JuceGuiScope();
    JuceGuiScope(const JuceGuiScope&) = delete;
    JuceGuiScope& operator=(const JuceGuiScope&) = delete;

protected:
    JuceGuiScope(const void* owner, bool closing);
};

// How long a close waits for a holder in a modal loop that is not its own
// before it ends that loop all the same.
constexpr int juceCloseWaitLimitMilliseconds = 2000;

// Holds the GUI to close owner's windows (null: every window). From 100 ms
// on, a holder in a modal loop of owner's (or of no known editor's: the
// module thread dispatching for a host that never idles) is asked to end it;
// after juceCloseWaitLimitMilliseconds any modal loop is: a close never waits
// without a bound for a holder in a modal loop.
class JuceGuiCloseScope : public JuceGuiScope {
public:
    explicit JuceGuiCloseScope(const void* owner) : JuceGuiScope(owner, true) {}
};

// The same without waiting longer than waitMilliseconds; entered() says whether
// this thread holds the GUI now.
class JuceGuiAttempt {
public:
    explicit JuceGuiAttempt(int waitMilliseconds, const void* owner = nullptr);
    ~JuceGuiAttempt();
    bool entered() const { return held; }
    JuceGuiAttempt(const JuceGuiAttempt&) = delete;
    JuceGuiAttempt& operator=(const JuceGuiAttempt&) = delete;

private:
    bool held;
};

// True while the current thread holds the GUI.
bool juceHoldsGui();

// An open editor whose periodic work must go on when its host stops idling it.
// The host's idle calls hostIdled(); when none came for kSilentMilliseconds,
// the module's message thread calls idleForSilentHost() holding the GUI.
class JuceIdleClient {
public:
    static constexpr long kSilentMilliseconds = 200;
    virtual ~JuceIdleClient() = default;
    virtual void idleForSilentHost() = 0;
    // Whoever holds the GUI calls it before JUCE's messages, the pointer and
    // keys among them, are dispatched: input must not reach a client that is
    // not ready for it (an editor whose first idle has not built its page).
    virtual void readyForInput() {}
    void hostIdled();
    // As if the host had never idled: the module thread idles at once.
    void hostSilent() { lastIdle.store(0, std::memory_order_relaxed); }
    long lastHostIdle() const { return lastIdle.load(std::memory_order_relaxed); }

private:
    std::atomic<long> lastIdle{0};
};
// Registered from open to close, holding the GUI.
void juceAddIdleClient(JuceIdleClient* client);
void juceRemoveIdleClient(JuceIdleClient* client);

// Lets native windows whose components were just deleted finish closing
// (three 2 ms runs of the message loop). The browser calls it after deleting its window.
void jucePostDeletePeerHandling();

// Runs JUCE's message loop for about the given time; with none, dispatches
// what is pending and returns without sleeping (the editor's idle, which a
// host calls often enough). A thread that does not hold the GUI holds it for
// the run if it gets it within a moment, else nothing runs; nothing runs
// either while the framework is down.
void juceIdle(int milliseconds = 0);

// Show and hide the mouse pointer (the ribbon hides it while it is dragged).
void showCursor();
void hideCursor();

// The process-wide look-and-feel, null before the first juceInit.
juce::LookAndFeel* getOrvanaLookAndFeel();
