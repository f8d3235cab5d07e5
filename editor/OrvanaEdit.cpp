#include "editor/OrvanaEdit.h"

#include "controlmap/ControlMapClient.h"
#include "core/IOrvanaOperations.h"
#include "platform/JuceGlue.h"
#include "core/Orvana.h"
#include "core/ParamProgramme.h"
#include "presets/PresetTree.h"
#include "editor/OrvanBar.h"
#include "editor/OrvanGuiInterface.h"
#include "editor/OrvanInterface.h"
#include "editor/OrvanPanel.h"
#include "platform/AudioEffect.h"
#include "widgets/AFrame.h"
#include "widgets/BitmapManager.h"
#include "widgets/WidgetHelpers.h"

// Hands the table's notices to the editor, in the table's order.
class OrvanaEdit::NoticeSink {
public:
    explicit NoticeSink(OrvanaEdit& edit) : edit(edit) {}
    void value(long index, float v) { edit.applyValue(index, v); }
    void programChange() { edit.applyProgramChange(); }
    void note(int note, bool on) { edit.applyNote(note, on); }

private:
    OrvanaEdit& edit;
};

OrvanaEdit::OrvanaEdit(AudioEffect* effect) : AEffGUIEditor(effect)
{
    rect = {0, 0, kHeight, kWidth};
    BitmapManager::regist();
}

OrvanaEdit::~OrvanaEdit()
{
    // The instance closes its editor before it takes the instance lock; here,
    // under that lock, the GUI is waited for only when something is left.
    if (bridge != nullptr || frame != nullptr || adapter != nullptr || gui != nullptr) {
        const JuceGuiCloseScope holding(this);
        close();
        // A frame close kept (see close) goes here.
        releaseFrame();
    }
    BitmapManager::unregist();
}

IOrvanaOperations* OrvanaEdit::plugin() const
{
    return dynamic_cast<IOrvanaOperations*>(effect);
}

bool OrvanaEdit::open(void* parent)
{
    IOrvanaOperations* instrument = plugin();
    // An editor opened nowhere would report success while showing nothing.
    if (parent == nullptr || instrument == nullptr)
        return false;
    const JuceGuiScope holding(this);
    // The frame never stays in a window the host may destroy.
    if (bridge != nullptr)
        close();
    uiThread.store(std::this_thread::get_id(), std::memory_order_release);
    notices.clear();

    if (adapter == nullptr)
        adapter = new OrvanInterface(instrument);
    if (gui == nullptr)
        gui = new OrvanGuiInterface();
    adapter->setGuiInterface(gui);
    gui->setInstrumentInterface(adapter);

    if (!instrument->isRunningAudioUnit())
        rememberedPage = 0;
    AEffGUIEditor::open(parent);

    long x = 0;
    long y = 0;
    instrument->getViewPosition(x, y);
    if (adapter->isRunningFL4())
        y = 25;
    const long height = rememberedPage != 0 ? kKeyboardPageHeight : kHeight;
    // Left by a close that kept it.
    if (frame != nullptr)
        frame->forget();
    CRect size(x, y, x + kWidth, y + height);
    frame = new CFrame(size.normalize(), parent, this);

    secureOpen(x, y);
    if (bridge != nullptr)
        frame->addView(bridge);
    if (toolbar != nullptr)
        frame->addView(toolbar);

    pagePending = true;
    takingNotices.store(true, std::memory_order_release);
    // Until its host idles it, the module's thread does: the first idle sets
    // the page, and pointer input before it would meet the wrong one.
    restorePresetMark();
    hostSilent();
    juceAddIdleClient(this);
    return true;
}

void OrvanaEdit::keepPresetMark()
{
    if (gui == nullptr || toolbar == nullptr)
        return;
    keptCleanSound = gui->takeCleanSound();
    keptMark = toolbar->isPresetModified();
    programChangesAtClose = programChanges.load(std::memory_order_acquire);
}

void OrvanaEdit::restorePresetMark()
{
    std::unique_ptr<ParamProgramme> kept = std::move(keptCleanSound);
    // A load while closed made the sound the editor opens on the clean one.
    if (kept == nullptr || gui == nullptr || toolbar == nullptr ||
        programChanges.load(std::memory_order_acquire) != programChangesAtClose)
        return;
    gui->restoreCleanSound(std::move(kept));
    // Values the host changed while the editor was closed came with no notice.
    toolbar->restorePresetMark(keptMark || gui->soundDiffersFromClean());
}

void OrvanaEdit::secureOpen(long x, long y)
{
    if (bridge != nullptr)
        return;
    CRect size(x, y + kToolbarHeight, x + kWidth, y + kHeight);
    CPoint offset(x, y);
    bridge = new AFrame(size.normalize(), this, 0, nullptr, offset, frame, adapter, gui);
    bridge->setFrame(frame);

    mainPanel = new OrvanPanel(bridge, adapter, gui, rememberedPage);
    mainPanel->setBounds(0, 0, kWidth, 600);
    bridge->setContentPanel(mainPanel);

    CRect strip(x, y, x + kWidth, y + kToolbarHeight);
    toolbar = new OrvanBar(strip.normalize(), frame, BitmapManager::getBitmap(1003), adapter, gui);
}

void OrvanaEdit::close()
{
    // A modal loop of this editor's (a menu, the map rebuild's progress
    // window) ends; another editor's is waited for, within a bound.
    const JuceGuiCloseScope holding(this);
    juceRemoveIdleClient(this);
    takingNotices.store(false, std::memory_order_release);
    IOrvanaOperations* instrument = plugin();
    // These hosts keep the window's size for the next open: leave at full size.
    if (instrument != nullptr && (instrument->isRunningRTAS() || instrument->isRunningAudioUnit()) &&
        mainPanel != nullptr)
        mainPanel->setPage(0, false);
    if (bridge == nullptr)
        return;
    keepPresetMark();

    // Out of the host's window at once: the host destroys it next.
    AEffGUIEditor::close();
    if (mainPanel != nullptr)
        rememberedPage = mainPanel->getPage();
    bridge->close();
    // Each view belongs to the frame once added: removing with release deletes
    // it (the bridge view deletes the main panel).
    if (toolbar != nullptr && !frame->removeView(toolbar, true))
        toolbar->forget();
    if (!frame->removeView(bridge, true))
        bridge->forget();
    toolbar = nullptr;
    bridge = nullptr;
    mainPanel = nullptr;

    // Digital Performer keeps the frame object; the next open makes a new one.
    if (instrument != nullptr && instrument->isRunningMAS())
        return;
    releaseFrame();
}

void OrvanaEdit::releaseFrame()
{
    if (frame != nullptr) {
        frame->forget();
        frame = nullptr;
    }
    delete adapter;
    adapter = nullptr;
    delete gui;
    gui = nullptr;
}

void OrvanaEdit::idle()
{
    // Another host thread may be in its own idle; the module thread takes
    // over if this host's idles keep missing.
    const JuceGuiAttempt holding(20, this);
    if (!holding.entered())
        return;
    hostIdled();
    idleWork();
}

void OrvanaEdit::idleWork()
{
    // Not entered again from the dispatch inside (see readyForInput).
    struct Within {
        bool& flag;
        const bool was;
        ~Within() { flag = was; }
    } within{inIdleWork, inIdleWork};
    inIdleWork = true;
    applyPendingNotices();

    const long now = getTimeMillis();
    const bool due = now - lastPass > kPassInterval;
    if (bridge != nullptr && frame != nullptr) {
        CPoint where;
        frame->getCurrentMouseLocation(where);
        if (effect != nullptr && (effect->hostIsOwnStandalone || effect->hostIsOwnAudioUnit)) {
            if (bridge->isVisible() && due)
                bridge->idle(static_cast<int>(where.h), static_cast<int>(where.v));
        } else if (due && bridge->isVisible()) {
            const CPoint last = bridge->getLastPoint();
            bridge->idlevst(static_cast<int>(last.h), static_cast<int>(last.v));
        }
        if (toolbar != nullptr)
            toolbar->idle();
    }

    const int countdown = sessionCountdown--;
    if (countdown < 0) {
        updateSessionTree();
        sessionCountdown = kSessionPollCountdown;
    }

    if (pagePending) {
        pagePending = false;
        if (mainPanel != nullptr)
            mainPanel->setPage(rememberedPage, false);
    }

    // Nothing else runs JUCE's timers, repaints and asynchronous calls inside a host.
    juceIdle();
    AEffGUIEditor::idle();
    if (due)
        lastPass = now;

    if (adapter != nullptr)
        if (ControlMapClient* client = adapter->getControlMapClient())
            client->handleAssignmentRequest();
}

void OrvanaEdit::readyForInput()
{
    // Pointer input before the first idle would meet a main panel still
    // empty: a click that came first (a loaded machine, a host that idles
    // late or never) was lost. Whoever dispatches it runs that idle first.
    if (!pagePending || inIdleWork)
        return;
    const JuceGuiScope working(this);
    idleWork();
}

void OrvanaEdit::updateSessionTree()
{
    // The instance keeps the process-wide tree alive while its editor exists.
    if (Orvana::ptree != nullptr)
        Orvana::ptree->UpdateSessionTree();
}

bool OrvanaEdit::onKeyDown(VstKeyCode& keyCode)
{
    const JuceGuiScope holding(this);
    return AEffGUIEditor::onKeyDown(keyCode);
}

template <typename Apply>
bool OrvanaEdit::applyOnGui(Apply apply)
{
    if (juceHoldsGui()) {
        apply();
        return true;
    }
    // The opening thread of a host that idles from another one: only while
    // no one else holds the GUI, and without waiting.
    if (!openedOnThisThread())
        return false;
    const JuceGuiAttempt holding(0, this);
    if (!holding.entered())
        return false;
    apply();
    return true;
}

// ---- Notices ---------------------------------------------------------------------------

void OrvanaEdit::setParameter(VstInt32 index, float value)
{
    const bool applied = applyOnGui([&] {
        // An older value from another thread must not overwrite this one.
        notices.dropValue(index);
        applyValue(index, value);
    });
    if (!applied && takingNotices.load(std::memory_order_acquire))
        notices.postValue(index, value);
}

void OrvanaEdit::sendNoteOn(int note)
{
    noteNotice(note, true);
}

void OrvanaEdit::sendNoteOff(int note)
{
    noteNotice(note, false);
}

void OrvanaEdit::noteNotice(int note, bool on)
{
    const bool applied = applyOnGui([&] {
        notices.dropNote(note);
        applyNote(note, on);
    });
    if (!applied && takingNotices.load(std::memory_order_acquire))
        notices.postNote(note, on);
}

void OrvanaEdit::programChanged()
{
    programChanges.fetch_add(1, std::memory_order_acq_rel);
    const bool applied = applyOnGui([&] { applyProgramChange(); });
    if (!applied && takingNotices.load(std::memory_order_acquire))
        notices.postProgramChange();
}

void OrvanaEdit::closeSoundMap()
{
    const JuceGuiCloseScope holding(this);
    if (toolbar != nullptr)
        toolbar->removePresetBrowser();
}

void OrvanaEdit::applyPendingNotices()
{
    if (bridge == nullptr)
        return;
    NoticeSink sink(*this);
    notices.drain(sink);
}

void OrvanaEdit::applyValue(long index, float value)
{
    // While closed no widget exists to show it.
    if (bridge == nullptr || gui == nullptr)
        return;
    if (index >= kHighlightBase) {
        gui->setHighlight(static_cast<int>(index - kHighlightBase), value);
        return;
    }
    gui->setParameter(static_cast<int>(index), value);
    if (toolbar != nullptr)
        toolbar->presetModified();
}

void OrvanaEdit::applyNote(int note, bool on)
{
    if (mainPanel == nullptr)
        return;
    if (on)
        mainPanel->sendNoteOn(note);
    else
        mainPanel->sendNoteOff(note);
}

void OrvanaEdit::applyProgramChange()
{
    if (toolbar != nullptr)
        toolbar->programChanged();
}
