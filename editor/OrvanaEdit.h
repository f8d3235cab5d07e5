#pragma once
// The instrument's editor: what the host opens, idles and closes inside the
// window it provides, and what the plug-in tells about values, notes,
// programme changes and the closing of the preset browser.
//
// Between open and close it owns the visible editor: a 1008 x 608 frame, the
// bridge view with the main panel in it, and the toolbar strip above. The two
// interface objects that bind widgets to parameters are made by open.
//
// Threads: hosts open, idle and close the editor from whichever threads they
// like (Ardour idles it from its own plug-in thread, some hosts never idle
// it). Each of those calls holds the GUI (platform/JuceGlue.h) and only a thread
// holding it touches a widget; when the host stops idling, the module's
// message thread idles the editor instead. A notice raised while holding the
// GUI, or on the thread that opened the editor when the GUI is free, is
// applied at once; one raised on any other thread (audio, map builder, a
// host's automation thread) waits in a lock-free table for the next idle,
// which applies it before anything else.

#include <atomic>
#include <memory>
#include <thread>

#include "core/IOrvanaEdit.h"
#include "platform/JuceGlue.h"
#include "editor/EditorNoticeTable.h"
#include "platform/AEffGUIEditor.h"

class AFrame;
class IOrvanaOperations;
class OrvanBar;
class OrvanGuiInterface;
class OrvanInterface;
class OrvanPanel;
struct ParamProgramme;

class OrvanaEdit : public AEffGUIEditor, public CControlListener, public IOrvanaEdit, private JuceIdleClient {
public:
    static constexpr int kWidth = 1008;
    static constexpr int kHeight = 608;
    static constexpr int kToolbarHeight = 21;
    // The keyboard page: its 308-pixel panel under the toolbar.
    static constexpr int kKeyboardPageHeight = 329;
    // Indices from here on are highlight requests, not parameter values.
    static constexpr long kHighlightBase = EditorNoticeTable::kHighlightBase;
    // The GUI pass runs when more than this many milliseconds have passed.
    static constexpr long kPassInterval = 33;
    // Idle calls between two polls of the preset tree's sessions, less one.
    static constexpr int kSessionPollCountdown = 40;

    explicit OrvanaEdit(AudioEffect* effect);
    // Closes an editor still open first.
    ~OrvanaEdit() override;

    // False, building nothing, without a window or a plug-in to edit. An
    // editor already open is closed first: it moves to the new window.
    bool open(void* parent) override;
    void close() override;
    // Holds the GUI if it can within a moment, else leaves this idle to the
    // module's message thread.
    void idle() override;
    bool onKeyDown(VstKeyCode& keyCode) override;

    // The plug-in's value notice, on the thread that changed the value.
    void setParameter(VstInt32 index, float value) override;
    void sendNoteOn(int note) override;
    void sendNoteOff(int note) override;
    void programChanged() override;
    void closeSoundMap() override;
    // The bridge view's listener; nothing to do.
    void valueChanged(CControl* control) override {}

    AFrame* getBridge() const { return bridge; }
    OrvanPanel* getMainPanel() const { return mainPanel; }
    OrvanBar* getToolbar() const { return toolbar; }
    OrvanInterface* getInstrumentAdapter() const { return adapter; }
    OrvanGuiInterface* getGuiInterface() const { return gui; }
    int getRememberedPage() const { return rememberedPage; }

protected:
    // The preset tree's session poll (it may touch the disk).
    virtual void updateSessionTree();

private:
    // The frame, the adapter and the look-and-feel of the window, once closed.
    void releaseFrame();
    class NoticeSink;

    IOrvanaOperations* plugin() const;
    void secureOpen(long x, long y);
    bool openedOnThisThread() const { return uiThread.load(std::memory_order_acquire) == std::this_thread::get_id(); }
    // Runs apply holding the GUI and answers true, or answers false at once
    // (the caller hands its notice to the next idle).
    template <typename Apply>
    bool applyOnGui(Apply apply);
    // The idle's work, holding the GUI: from the host's idle or, when the host
    // has stopped idling, from the module's message thread.
    void idleWork();
    // On the module's thread, which holds the GUI for no editor: for this one now.
    void idleForSilentHost() override
    {
        const JuceGuiScope working(this);
        idleWork();
    }
    // Runs the first idle, which builds the page, when it has not run yet.
    void readyForInput() override;
    // Notices kept from other threads, applied on the user-interface thread.
    void applyPendingNotices();
    void applyValue(long index, float value);
    // A note notice: applied here on the user-interface thread, else handed
    // to it through the table.
    void noteNotice(int note, bool on);
    void applyNote(int note, bool on);
    void applyProgramChange();
    // The modified mark outlives a close: kept with its clean sound at close
    // and shown again at the next open, unless a programme change came between.
    void keepPresetMark();
    void restorePresetMark();

    AFrame* bridge = nullptr;
    OrvanInterface* adapter = nullptr;
    OrvanGuiInterface* gui = nullptr;
    OrvanPanel* mainPanel = nullptr;
    OrvanBar* toolbar = nullptr;
    int sessionCountdown = 0;
    int rememberedPage = 0;
    bool pagePending = false;
    bool inIdleWork = false;
    long lastPass = 0;

    EditorNoticeTable notices;
    std::atomic<std::thread::id> uiThread{};
    // Off while closed: notices from other threads are dropped then.
    std::atomic<bool> takingNotices{false};
    std::atomic<unsigned> programChanges{0};
    unsigned programChangesAtClose = 0;
    std::unique_ptr<ParamProgramme> keptCleanSound;
    bool keptMark = false;
};
