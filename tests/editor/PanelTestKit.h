#pragma once
// The editor's panels over a real instance: the instrument adapter and the
// GUI interface linked as the editor links them, a host that records its
// automation and edit gestures in order, a stand-in for the main panel (its
// background, its flap and its about window), the bitmaps the panels read
// drawn by the artwork generator, and a recording draw context.

#include "InterfacesOnInstance.h"

#include <string>
#include <vector>

#include "Artwork.h"
#include "editor/OrvanEditorListeners.h"
#include "platform/CBitmap.h"
#include "platform/CDrawContext.h"
#include "widgets/AComponent.h"
#include "widgets/APanel.h"
#include "widgets/BitmapManager.h"

namespace panel_test {

using Calls = std::vector<std::string>;

// What the host was told, in order: "begin 186", "automate 186", "end 186".
struct GestureHost {
    static inline Calls calls;

    static VstIntPtr callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
    {
        if (opcode == audioMasterBeginEdit)
            calls.push_back("begin " + std::to_string(index));
        else if (opcode == audioMasterEndEdit)
            calls.push_back("end " + std::to_string(index));
        else if (opcode == audioMasterAutomate)
            calls.push_back("automate " + std::to_string(index));
        return orvana::test::FakeHost::callback(effect, opcode, index, value, ptr, opt);
    }
};

// The main panel as the sub-panels meet it: a background drawn at the alpha
// asked, a flap that may be moving, the about window's show and hide.
class MainPanelStandIn : public APanel, public OrvanMainPanel {
public:
    MainPanelStandIn(InstrumentInterface* instrument, GuiInterface* gui)
        : APanel(instrument, gui), backdrop(juce::Image(juce::Image::ARGB, 1008, 600, true), kBackdropId)
    {
        setBounds(0, 0, 1008, 600);
    }
    void paintBack(CDrawContext* context, CRect& area, const CPoint& offset, unsigned char alpha) override
    {
        backdrop.drawAlphaBlend(context, area, offset, alpha);
    }
    void showAbout() override { calls.push_back("showAbout"); }
    void hideAbout() override { calls.push_back("hideAbout"); }
    void setPage(int page, bool deferred) override {}
    bool skipAnim() override
    {
        calls.push_back("skipAnim");
        const bool wasMoving = flapMoving;
        flapMoving = false;
        return wasMoving;
    }

    static constexpr int kBackdropId = 1001;
    CBitmap backdrop;
    bool flapMoving = false;
    Calls calls;
};

// Draws into nothing and records every call.
struct RecordingContext {
    CDrawLog log;
    CDrawContext context{juce::Image(), &log};
    CDrawContext* get() { return &context; }
};

// A folder holding the generator's drawing of the bitmaps the tests read;
// the lookup of every other id finds nothing and draws nothing.
inline juce::File drawnArtwork()
{
    static const juce::File folder = [] {
        juce::File f = juce::File::getSpecialLocation(juce::File::tempDirectory)
                           .getNonexistentChildFile("orvana-panel-art", "");
        f.createDirectory();
        for (int id : {2000, 349, 352, 366, 380, 381}) {
            const artwork::BitmapSpec* spec = artwork::findBitmap(id);
            if (spec == nullptr)
                continue;
            const juce::MemoryBlock png = artwork::encodePng(artwork::drawBitmap(*spec));
            f.getChildFile(artwork::bitmapFileName(id)).replaceWithData(png.getData(), png.getSize());
        }
        return f;
    }();
    return folder;
}

// One instance with its editor's two interfaces under the gesture-recording
// host, and the bitmap cache held open as an editor holds it.
class PanelFixture : public InterfacesOnInstance<> {
protected:
    void SetUp() override
    {
        InterfacesOnInstance::SetUp();
        CBitmap::setResourceFolder(drawnArtwork());
        BitmapManager::regist();
        GestureHost::calls.clear();
        // No assignment window opens unless a test asks for one.
        savedOpener = OrvanInterface::setLearnWindowOpener(nullptr);
    }
    void TearDown() override
    {
        OrvanInterface::setLearnWindowOpener(savedOpener);
        releaseInterfaces();
        BitmapManager::unregist();
        CBitmap::setResourceFolder(juce::File());
        InterfacesOnInstance::TearDown();
    }

    OrvanInterface::LearnWindowOpener savedOpener = nullptr;

    Orvana* start(OrvanaOutputs outputs = OrvanaOutputs::stereo)
    {
        startUnder(&GestureHost::callback, outputs);
        GestureHost::calls.clear();
        return plugin;
    }

    // Exactly these voice slots edited.
    void editSlots(std::initializer_list<int> slots)
    {
        for (int slot = 0; slot < OrvanGuiInterface::kVoiceSlots; ++slot)
            gui->setVoiceEdit(slot, false);
        for (int slot : slots)
            gui->setVoiceEdit(slot, true);
    }

    // A press, an optional drag by dy and a release at (x, y) of panel.
    static void click(APanel& panel, int x, int y, int dy = 0)
    {
        panel.mousePressed(x, y, kLButton);
        if (dy != 0)
            panel.mouseDragged(x, y + dy);
        panel.mouseReleased(x, y + dy);
    }
};

// The lines of a draw log that draw bitmap id, or draw it in a given way.
inline Calls bitmapDraws(const CDrawLog& log, int id, const std::string& how = "")
{
    Calls found;
    const std::string start = "bitmap " + std::to_string(id) + " " + how;
    for (const std::string& line : log)
        if (line.rfind(start, 0) == 0)
            found.push_back(line);
    return found;
}

// The child of panel whose top-left corner is (x, y), as a T; null when there is none.
template <typename T>
T* childAt(APanel& panel, int x, int y)
{
    for (AComponent* child : panel.getComponents())
        if (child->getX() == x && child->getY() == y)
            if (auto* found = dynamic_cast<T*>(child))
                return found;
    return nullptr;
}

}  // namespace panel_test
