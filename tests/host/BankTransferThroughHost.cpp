// A sound travels between installations in a bank file: saved in one instance,
// played by the stereo deliverable from the same library, exported, imported
// into a fresh library by a ten-output instance and played there. The
// instances that save, export and import are made in this process and driven
// through their AEffect; the editor's operations are called in the editor's
// orders, its file windows answered through their seam.

#include "host/PluginModules.h"
#include "host/TestHost.h"
#include "support/FileIODoubles.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/Orvana.h"
#include "plugin/OrvanaFrontEnd.h"
#include "common/PluginSpecific.h"
#include "core/ParamProgramme.h"
#include "presets/CCPFileIO.h"
#include "presets/PresetKeys.h"

using orvana::test::midiNoteOn;
using orvana::test::ScriptedDialogs;
using orvana::test::TempHome;
using orvana::test::TestHost;
using orvana::test::TimedMidi;

namespace {

namespace fs = std::filesystem;

AEffect* stereoInstance(audioMasterCallback host)
{
    AudioEffect* effect = createOrvanaInstance(host, OrvanaOutputs::stereo, orvanaFrontEnd());
    return effect != nullptr ? effect->getAeffect() : nullptr;
}

AEffect* tenOutputInstance(audioMasterCallback host)
{
    AudioEffect* effect = createOrvanaInstance(host, OrvanaOutputs::tenOutputs, orvanaFrontEnd());
    return effect != nullptr ? effect->getAeffect() : nullptr;
}

Orvana& pluginOf(TestHost& host)
{
    return *static_cast<Orvana*>(static_cast<AudioEffect*>(host.effect()->object));
}

std::string bytesAt(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The host ids of voice slot 0 and the global values that the text preset
// files carry, each given a value the files write exactly.
void sendSound(TestHost& host)
{
    AEffect* effect = host.effect();
    for (int position = 0; position < PresetKeys::kSlotValueCount; ++position)
        if (PresetKeys::kSlotValues[position] != nullptr)
            effect->setParameter(effect, position, 0.25f + static_cast<float>(position % 32) / 64.0f);
    for (int position = 0; position < PresetKeys::kGlobalValueCount; ++position)
        if (PresetKeys::kGlobalValues[position] != nullptr)
            effect->setParameter(effect, 496 + position, 0.25f + static_cast<float>((position * 5) % 32) / 64.0f);
}

// The editor's rename of one level (0 bank, 1 sub-bank, 2 preset) of the selection.
long rename(Orvana& plugin, int level, const char* name)
{
    char names[3][24] = {};
    plugin.GetNouveauxNoms(names[0], names[1], names[2]);
    std::strncpy(names[level], name, 23);
    plugin.SetNouveauxNoms(names[0], names[1], names[2]);
    return plugin.WriteModularParameter();
}

// The editor's export of the selected bank: proposed name, save window, export, close.
long exportSelectedBank(Orvana& plugin, ScriptedDialogs& dialogs, const fs::path& to)
{
    char name[256] = {};
    plugin.GetNomFichier(name, plugin.GetIndiceFichier());
    dialogs.saveChoice = juce::File(to.string());
    std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(plugin.getPluginSpecific()));
    long result = 1;
    if (file->NewWithFileDialog(name, plugin.getPluginSpecific()->presetExtension.c_str(), nullptr) == 0)
        result = plugin.ExportBank(file.get());
    file->Close();
    return result;
}

// The editor's import: open window, import.
long importBank(Orvana& plugin, ScriptedDialogs& dialogs, const fs::path& from)
{
    dialogs.openChoice = juce::File(from.string());
    std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(plugin.getPluginSpecific()));
    if (file->OpenWithFileDialog(&plugin, nullptr, nullptr, nullptr) != 0)
        return 1;
    return plugin.ImportBank(file.get());
}

// Bank select (controller 0, value 1: the first bank) and program change 1
// (the second preset), taken in one block: rendered offline, the block waits
// for the preset the loader's thread reads.
void selectWarmByMidi(TestHost& host)
{
    host.settings().answers[audioMasterGetCurrentProcessLevel] = kVstProcessLevelOffline;
    host.sendMidi({TimedMidi{0, 0xB0, 0, 1}, TimedMidi{0, 0xC0, 1, 0}});
    host.processBlock(256);
}

TEST(BankTransferThroughHost, ASoundSavedExportedAndImportedPlaysTheSameEverywhere)
{
    const std::string stereoModule = pluginModulePath("orvana2.so");
    if (stereoModule.empty())
        GTEST_SKIP() << "orvana2.so is not part of this build";
    ScriptedDialogs dialogs;
    TempHome outside;  // where the bank file travels
    const fs::path bankFile = fs::path(outside.path()) / "Alpha.kvt2";

    std::vector<std::uint8_t> reference;
    {
        TempHome home;
        TestHost a;
        ASSERT_TRUE(a.create(&stereoInstance)) << a.error();
        a.start();
        ASSERT_TRUE(fs::exists(home.dataFolder() + "/save/P0/B0/I0/NomInstrument")) << "the first start's library";
        Orvana& plugin = pluginOf(a);

        // A new user bank whose first preset is the sound as it is: Alpha/Solo/Dry.
        // The first preset chosen from the menu, then a new bank made beside it.
        ASSERT_EQ(plugin.SetIndicePreset(0, 0, 0), 0);
        ASSERT_EQ(plugin.NewFichier(), 0);
        ASSERT_EQ(rename(plugin, 0, "Alpha"), 0);
        ASSERT_EQ(rename(plugin, 1, "Solo"), 0);
        ASSERT_EQ(rename(plugin, 2, "Dry"), 0);
        // The new sound as a new preset beside it, then named Warm.
        sendSound(a);
        const long bank = plugin.GetIndiceFichier(), subBank = plugin.GetIndiceBanque();
        plugin.CopieEnCours(1);
        plugin.SetIndicePreset(bank, subBank, 0);
        plugin.CopieEnCours(0);
        ASSERT_EQ(plugin.NewInstrument(), 0);
        ASSERT_EQ(rename(plugin, 2, "Warm"), 0);
        const std::vector<std::uint8_t> beforeReload = a.getChunk();

        char name[24] = {};
        plugin.GetNomFichier(name, 0);
        ASSERT_STREQ(name, "Alpha") << "before Default_Bank";
        ASSERT_EQ(plugin.GetNbrInstrument(0, 0), 2);
        plugin.GetNomInstrument(name, 1, 0, 0);
        ASSERT_STREQ(name, "Warm");
        ASSERT_EQ(plugin.SetIndicePreset(0, 0, 0), 0);
        ASSERT_EQ(plugin.SetIndicePreset(0, 0, 1), 0);
        reference = a.getChunk();
        ASSERT_EQ(reference.size(), sizeof(ParamProgramme));
        ASSERT_EQ(reference, beforeReload) << "the files carry the whole sound";

        ASSERT_EQ(exportSelectedBank(plugin, dialogs, bankFile), 0);
        a.close();

        // The stereo deliverable on the same library.
        TestHost b;
        ASSERT_TRUE(b.load(stereoModule)) << b.error();
        b.start();
        selectWarmByMidi(b);
        EXPECT_EQ(b.getChunk(), reference);
        const auto played = b.render(44100, {midiNoteOn(0, 60)});
        EXPECT_GT(TestHost::rms(played[0]) + TestHost::rms(played[1]), 1e-4);
    }

    // A fresh library elsewhere imports the file.
    TempHome elsewhere;
    TestHost c;
    ASSERT_TRUE(c.create(&tenOutputInstance)) << c.error();
    c.start();
    Orvana& plugin = pluginOf(c);
    ASSERT_EQ(importBank(plugin, dialogs, bankFile), 0);
    char name[24] = {};
    plugin.GetNomFichier(name, 0);
    EXPECT_STREQ(name, "Alpha");
    plugin.GetNomFichier(name, 1);
    EXPECT_STREQ(name, "Default_Bank");
    selectWarmByMidi(c);
    EXPECT_EQ(c.getChunk(), reference);

    const fs::path again = fs::path(outside.path()) / "Again.kvt2";
    ASSERT_EQ(exportSelectedBank(plugin, dialogs, again), 0);
    EXPECT_EQ(bytesAt(again), bytesAt(bankFile));
    c.close();
}

}  // namespace
