// The toolbar over a real instance and library in a temporary data folder:
// names committed in its fields and sounds saved from its save menus reach the
// files on disk, and the toolbar shows what the library then holds.

#include "core/PresetSelectionRig.h"
#include "InterfacesOnInstance.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "editor/OrvanBar.h"
#include "widgets/BitmapManager.h"

namespace {

using namespace orvana::test;

// Fixture whose helpers drive the bar as a user would, through field commits and menu choices, and
// then read back the selection, the menus and the files.
class ToolbarOnLibrary : public panel_test::InterfacesOnInstance<PresetSelectionFixture> {
protected:
    void TearDown() override
    {
        if (bar != nullptr)
            frame.removeView(bar, true);
        bar = nullptr;
        releaseInterfaces();
        BitmapManager::unregist();
        // The chooser is static and outlives the test, so the path left by choose() is cleared
        // here.
        COptionMenu::setChooser({});
        InterfacesOnInstance::TearDown();
    }

    // The toolbar over an instance on Bank1/Sub1_00/Pre1_00_01.
    Orvana* start()
    {
        Orvana* o = attach(create());
        // Selected before the bar is built, so the fields show this preset at once, with no idle
        // in between.
        EXPECT_EQ(o->SetIndicePreset(1, 0, 1), 0);
        BitmapManager::regist();
        bar = new OrvanBar(CRect(0, 0, 1008, OrvanBar::kHeight), &frame, BitmapManager::getBitmap(1003), adapter.get(),
                           gui.get());
        frame.addView(bar);
        return o;
    }

    std::string field(int level) const { return bar->getNameField(level)->getText(); }
    void commit(int level, const std::string& text) { bar->getNameField(level)->commit(text.c_str()); }
    // Reads in binary so no byte is translated; a file that cannot be opened gives an empty
    // string.
    std::string bytesOf(const std::string& relative) const
    {
        std::ifstream in(home.dataFolder() + "/save/" + relative, std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        // A renamed level's name file ends in a NUL.
        if (!bytes.empty() && bytes.back() == '\0')
            bytes.pop_back();
        return bytes;
    }
    // The path holds one entry index per menu level. The chooser keeps its own copy, as it stays
    // installed after this call returns.
    void choose(COptionMenu* menu, std::vector<long> path)
    {
        COptionMenu::setChooser([path](COptionMenu&) { return path; });
        menu->takeFocus();
    }
    std::vector<std::string> presetEntries() const
    {
        std::vector<std::string> entries;
        const COptionMenu* menu = bar->getShownPresetMenu();
        for (long i = 0; menu != nullptr && i < menu->getNbEntries(); ++i)
            entries.push_back(menu->getEntryTitle(i) + (menu->isCheckEntry(i) ? " *" : ""));
        return entries;
    }

    CFrame frame{CRect(0, 0, 1008, 608), nullptr, nullptr};
    OrvanBar* bar = nullptr;
};

TEST_F(ToolbarOnLibrary, ACommittedPresetNameReachesItsNameFileAndTheFieldWithoutTheMark)
{
    Orvana* o = start();
    EXPECT_EQ(field(0), "Bank1");
    EXPECT_EQ(field(1), "Sub1_00");
    EXPECT_EQ(field(2), "Pre1_00_01");
    bar->presetModified();
    EXPECT_EQ(field(2), "* Pre1_00_01");

    // The rename also moves the preset: the sorted order becomes Pre1_00_00, Pre1_00_02, Warm_2,
    // so index 1 turns into 2 and the name is found under I2.
    commit(2, "Warm_2");
    EXPECT_EQ(selection(o), (Triple{1, 0, 2})) << "Warm_2 sorts after Pre1_00_02";
    EXPECT_EQ(bytesOf("P1/B0/I2/NomInstrument"), "Warm_2");
    EXPECT_EQ(field(2), "Warm_2");
    EXPECT_FALSE(bar->isPresetModified());
    // The menu is rebuilt at the idle, so its entries are read after it.
    bar->idle();
    EXPECT_EQ(presetEntries(), (std::vector<std::string>{"Pre1_00_00", "Pre1_00_02", "Warm_2 *", "", "New preset ...",
                                                         "", "Delete preset \"Warm_2\""}));

    // Refused names leave the library as it was and show the stored name again.
    const std::string before = libraryListing();
    // In turn: a name taken in this sub-bank, one letter over the 23 allowed, a taken sub-bank
    // name and a taken bank name. A single listing comparison covers the four.
    commit(2, "Pre1_00_00");
    commit(2, std::string(24, 'w'));
    commit(1, "Sub1_01");
    commit(0, "Bank0");
    EXPECT_EQ(libraryListing(), before);
    EXPECT_EQ(field(2), "Warm_2");
    EXPECT_EQ(field(1), "Sub1_00");

    // Solo still sorts before Sub1_01, so the sub-bank stays at B0.
    commit(1, "Solo");
    EXPECT_EQ(bytesOf("P1/B0/NomBanque"), "Solo");
    EXPECT_EQ(field(1), "Solo");
}

TEST_F(ToolbarOnLibrary, TheSaveMenusWriteTheEditedSoundAsANewPresetOrOverAnother)
{
    Orvana* o = start();
    int64_t volumeId = 0;
    o->GetTypeParametre("VOLUME", &volumeId, -1);
    o->setParameter(static_cast<VstInt32>(volumeId), 0.777f);
    bar->presetModified();

    // Bank0's third sub-bank holds five presets: the blank entry is at 5.
    choose(bar->getSaveMenu(), {0, 2, 5});
    EXPECT_EQ(selection(o), (Triple{0, 2, 0})) << "Default0 sorts first";
    // The newlines on both sides pin a whole line, so a longer parameter name ending in VOLUME
    // cannot match.
    EXPECT_NE(bytesOf("P0/B2/I0/Parametres").find("\nVOLUME 7.770000e-01\n"), std::string::npos);
    EXPECT_EQ(field(2), "Default0");

    o->setParameter(static_cast<VstInt32>(volumeId), 0.555f);
    // Overwrites an existing preset: the selection moves there but the edited 0.555 is what gets
    // written, and the preset keeps its name.
    choose(bar->getSaveMenu(), {1, 0, 0});
    EXPECT_EQ(selection(o), (Triple{1, 0, 0}));
    EXPECT_NE(bytesOf("P1/B0/I0/Parametres").find("\nVOLUME 5.550000e-01\n"), std::string::npos);
    bar->idle();
    EXPECT_EQ(field(0), "Bank1");
    EXPECT_EQ(field(2), "Pre1_00_00");
}

}  // namespace
