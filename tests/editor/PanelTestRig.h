#pragma once
// The editor's panels on the stand-in frame, under the panel kit's main-panel
// stand-in: over a real instance's interfaces, or over the adapter and the GUI
// interface of a recording plug-in that keeps its values and voice slots and,
// like the plug-in, passes each value back to the GUI interface; an instance's
// editor that hands its notices on.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "EditorTestKit.h"
#include "PanelTestKit.h"
#include "editor/OrvanaEdit.h"
#include "editor/OrvanGuiInterface.h"
#include "editor/OrvanInterface.h"
#include "editor/OrvanKeyboardPanel.h"
#include "widgets/WidgetTreeKit.h"

namespace panel_test {

class PanelPlugin : public editor_test::RecordingOrvana {
public:
    std::set<long> slotsInUse{0};
    bool pasteAvailable = false;
    long notesOfPart[8] = {};
    // When set, every stored value comes back as the plug-in's notice.
    GuiInterface* notices = nullptr;

    void setParameter(VstInt32 id, float v) override
    {
        RecordingOrvana::setParameter(id, v);
        store(id, v);
    }
    void setParameterAutomated(VstInt32 id, float v) override
    {
        RecordingOrvana::setParameterAutomated(id, v);
        store(id, v);
    }
    void SetPreselection(long line, long type, long slot) override { log("SetPreselection", line, type, slot); }
    void CopySem(long slot) override
    {
        log("CopySem", slot);
        pasteAvailable = true;
    }
    void PasteSem(long slot) override { log("PasteSem", slot); }
    int64_t IsPasteSemAvailable() const override { return pasteAvailable ? 1 : 0; }
    long NewSinglePatch(long part) override
    {
        log("NewSinglePatch", part);
        for (long slot = 0; slot < 8; ++slot)
            if (slotsInUse.insert(slot).second)
                return slot;
        return -1;
    }
    bool PatchPresent(long slot) override { return slotsInUse.count(slot) != 0; }
    long GetEtatNote(long part) override { return part >= 0 && part < 8 ? notesOfPart[part] : 0; }
    // The plug-in's split of an id into page position, voice slot and section.
    void TransformIndexMultiToIndexVoix(long id, long* index, long* slot, long* section, long* base) override
    {
        if (id < 496) {
            *index = id % 62, *slot = id / 62, *section = 0, *base = 0;
        } else if (id < 1000) {
            *index = id - 496, *slot = -1, *section = 2, *base = 496;
        } else if (id < 2000) {
            *index = (id - 1000) % 44, *slot = (id - 1000) / 44, *section = 1, *base = 1000;
        } else {
            *index = id - 2000, *slot = *index <= 7 ? *index : -1, *section = 3, *base = 2000;
        }
    }

    // The calls whose names start with one of the prefixes.
    std::vector<std::string> callsOf(std::initializer_list<const char*> prefixes) const
    {
        std::vector<std::string> found;
        for (const std::string& call : calls)
            for (const char* prefix : prefixes)
                if (call.rfind(prefix, 0) == 0) {
                    found.push_back(call);
                    break;
                }
        return found;
    }

private:
    void store(int id, float v)
    {
        values[id] = v;
        if (notices != nullptr)
            notices->setParameter(id, v);
    }
};

// The editor's frame of 1008 x 608 with the bridge view below the toolbar and
// the main panel's stand-in in it, over the editor's two interfaces.
struct PanelFrame {
    PanelFrame(OrvanInterface* adapter, GuiInterface* gui)
    {
        CRect size(0, 21, 1008, 608);
        CPoint origin(0, 0);
        bridge = new AFrame(size, nullptr, 0, nullptr, origin, &frame, adapter, gui);
        frame.addView(bridge);
        root = new MainPanelStandIn(adapter, gui);
        bridge->setContentPanel(root);
    }

    CFrame frame{CRect(0, 0, 1008, 608), nullptr, nullptr};
    AFrame* bridge = nullptr;
    MainPanelStandIn* root = nullptr;
};

// The frame over a recording plug-in.
struct PanelRig : widgets_test::CachedBitmaps {
    explicit PanelRig(IOrvanaOperations* plugin) : adapter(plugin)
    {
        adapter.setGuiInterface(&gui);
        gui.setInstrumentInterface(&adapter);
        view.emplace(&adapter, &gui);
    }

    OrvanInterface adapter;
    CountingGui gui;
    std::optional<PanelFrame> view;
};

// An instance's editor that passes each notice straight on, as the editor
// object does on the user-interface thread.
class NoticesToGui : public OrvanaEdit {
public:
    using OrvanaEdit::OrvanaEdit;
    void setParameter(VstInt32 index, float value) override
    {
        if (gui != nullptr)
            gui->setParameter(static_cast<int>(index), value);
    }
    void sendNoteOn(int note) override
    {
        notes.push_back(note);
        if (keyboard != nullptr)
            keyboard->sendNoteOn(note);
    }
    void sendNoteOff(int note) override
    {
        notes.push_back(-note);
        if (keyboard != nullptr)
            keyboard->sendNoteOff(note);
    }

    GuiInterface* gui = nullptr;
    OrvanKeyboardPanel* keyboard = nullptr;
    std::vector<int> notes;  // note off: -note
};

// A panel over a real instance on the stand-in frame; the instance's editor
// hands each notice to the GUI interface at once.
class PanelOnInstance : public PanelFixture {
protected:
    void TearDown() override
    {
        if (editor != nullptr) {
            editor->gui = nullptr;
            editor->keyboard = nullptr;
        }
        if (shown != nullptr)
            view->root->removeComponent(shown.get());
        shown.reset();
        view.reset();
        PanelFixture::TearDown();
    }

    // Shows a new panel of type P at (x, y) over the instance the test
    // started, or a new one.
    template <typename P>
    P& show(int x = 0, int y = 0)
    {
        if (plugin == nullptr)
            start();
        view.emplace(adapter.get(), gui.get());
        auto panel = std::make_unique<P>(adapter.get(), gui.get());
        P& made = *panel;
        made.setLocation(x, y);
        view->root->addComponent(&made);
        shown = std::move(panel);
        editor = new NoticesToGui(plugin);
        editor->gui = gui.get();
        plugin->setEditor(editor);
        return made;
    }

    std::optional<PanelFrame> view;
    NoticesToGui* editor = nullptr;

private:
    std::unique_ptr<APanel> shown;
};

}  // namespace panel_test
