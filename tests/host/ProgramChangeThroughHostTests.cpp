// MIDI program changes and bank selects through the binary interface, on a
// host of its own whose callback allocates nothing: the audio thread (the
// test's thread inside effProcessEvents and processReplacing) makes no heap
// call and opens no file for them, the preset is read elsewhere and a burst
// reads one, notes behind a program change sound the new preset, and a preset
// that cannot be read leaves the sound as it was.

#include "host/AudioThreadCalls.h"
#include "host/PluginModules.h"
#include "platform/VstAbi.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace audiothread = orvana::test::audiothread;

namespace {

namespace fs = std::filesystem;
using orvana::test::TempHome;

constexpr int kBlock = 256;
// A loaded programme reaches the engine in slices, well within 1024 frames.
constexpr int kProgrammeSliceBlocks = 1024 / kBlock + 1;
constexpr VstInt32 kVolume = 515;  // the preset files' "VOLUME"

// A host whose callback neither allocates nor locks: what the audio thread
// does inside the plug-in is all that is counted.
struct QuietHost {
    static inline std::atomic<int> updateDisplays{0};
    static inline std::atomic<int> processLevel{kVstProcessLevelRealtime};
    static inline VstTimeInfo timeInfo{};

    static VstIntPtr callback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
    {
        switch (opcode) {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterGetTime:
            return reinterpret_cast<VstIntPtr>(&timeInfo);
        case audioMasterGetCurrentProcessLevel:
            return processLevel.load();
        case audioMasterUpdateDisplay:
            ++updateDisplays;
            return 1;
        default:
            return 0;
        }
    }
};

// MIDI messages of one block, built before the audio thread is watched.
struct Block {
    std::vector<VstMidiEvent> events;
    std::vector<char> list;

    Block(std::initializer_list<std::array<int, 4>> messages)  // offset, status, data 1, data 2
    {
        events.resize(messages.size());
        list.resize(sizeof(VstEvents) + sizeof(VstEvent*) * messages.size());
        std::size_t i = 0;
        for (const auto& m : messages)
            set(i++, m);
        finish();
    }
    explicit Block(const std::vector<std::array<int, 4>>& messages)
    {
        events.resize(messages.size());
        list.resize(sizeof(VstEvents) + sizeof(VstEvent*) * messages.size());
        for (std::size_t i = 0; i < messages.size(); ++i)
            set(i, messages[i]);
        finish();
    }
    void set(std::size_t i, const std::array<int, 4>& m)
    {
        VstMidiEvent& e = events[i];
        std::memset(&e, 0, sizeof e);
        e.type = kVstMidiType;
        e.byteSize = sizeof e;
        e.deltaFrames = m[0];
        e.midiData[0] = static_cast<char>(m[1]);
        e.midiData[1] = static_cast<char>(m[2]);
        e.midiData[2] = static_cast<char>(m[3]);
    }
    void finish()
    {
        auto* header = reinterpret_cast<VstEvents*>(list.data());
        header->numEvents = static_cast<VstInt32>(events.size());
        for (std::size_t i = 0; i < events.size(); ++i)
            header->events[i] = reinterpret_cast<VstEvent*>(&events[i]);
    }
    VstEvents* get() { return reinterpret_cast<VstEvents*>(list.data()); }
};

std::array<int, 4> programChange(int offset, int program)
{
    return {offset, 0xC0, program, 0};
}
std::array<int, 4> noteOn(int offset, int key)
{
    return {offset, 0x90, key, 110};
}
std::array<int, 4> noteOff(int offset, int key)
{
    return {offset, 0x80, key, 0};
}

void write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Two banks of four presets that differ only in their general level; part
// tunes at 0 in the preferences the instance reads when it starts. Every send
// of a part tune draws the part's analog drift anew from the engine's random
// generator, and the drift moves the filters: with it, a note's level would
// depend on how many programme sends came before it, which timing decides.
constexpr float kLevels[2][4] = {{0.8f, 0.6f, 0.2f, 0.4f}, {0.7f, 0.1f, 0.5f, 0.3f}};

void writeLibrary(const std::string& dataFolder)
{
    std::string tunes;
    for (int part = 1; part <= 8; ++part)
        tunes += "detune" + std::to_string(part) + ":0\n";
    write(fs::path(dataFolder) / "ORVANA2.prefs", tunes);
    const char* banks[2] = {"Songs", "Pads"};
    for (int i = 0; i < 2; ++i) {
        const fs::path bank = fs::path(dataFolder) / "save" / ("P" + std::to_string(i));
        write(bank / "NomPreset", banks[i]);
        write(bank / "B0" / "NomBanque", "Keys");
        for (int k = 0; k < 4; ++k) {
            const fs::path preset = bank / "B0" / ("I" + std::to_string(k));
            write(preset / "NomInstrument", "Tone" + std::to_string(k));
            write(preset / "Parametres", "VOLUME " + std::to_string(kLevels[i][k]) + "\n");
        }
    }
}

class ProgramChangeThroughHost : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        const std::string path = pluginModulePath(GetParam());
        if (path.empty())
            GTEST_SKIP() << GetParam() << " is not part of this build";
        writeLibrary(home.dataFolder());
        QuietHost::processLevel = kVstProcessLevelRealtime;
        module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        QuietHost::timeInfo.sampleRate = 44100.0;
        QuietHost::timeInfo.tempo = 120.0;
        QuietHost::timeInfo.flags = kVstTempoValid;
        openEffect();
    }
    void TearDown() override
    {
        closeEffect();
        if (module != nullptr)
            dlclose(module);
    }

    void openEffect()
    {
        auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(module, "VSTPluginMain"));
        ASSERT_NE(entry, nullptr);
        effect = entry(&QuietHost::callback);
        ASSERT_NE(effect, nullptr);
        dispatch(effOpen);
        dispatch(effSetSampleRate, 0, 0, 44100.0f);
        dispatch(effSetBlockSize, 0, kBlock);
        dispatch(effMainsChanged, 0, 1);
        outputs.assign(effect->numOutputs, std::vector<float>(kBlock));
        pointers.clear();
        for (auto& output : outputs)
            pointers.push_back(output.data());
        for (int i = 0; i < 8; ++i)
            render();  // the first blocks set up what every later one reuses
    }
    void closeEffect()
    {
        if (effect != nullptr) {
            dispatch(effMainsChanged, 0, 0);
            dispatch(effClose);
            effect = nullptr;
        }
    }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, float opt = 0.0f)
    {
        return effect->dispatcher(effect, opcode, index, value, nullptr, opt);
    }

    // One host block, the audio thread watched; the left output appended to played.
    void render(Block* block = nullptr)
    {
        audiothread::watch(true);
        if (block != nullptr)
            effect->dispatcher(effect, effProcessEvents, 0, 0, block->get(), 0.0f);
        effect->processReplacing(effect, nullptr, pointers.data(), kBlock);
        audiothread::watch(false);
        played.insert(played.end(), outputs[0].begin(), outputs[0].end());
    }

    // Renders until the live programme holds level and the host heard of the
    // load (the loader's thread tells it once the audio thread applied it).
    ::testing::AssertionResult renderUntilLoaded(float level, int displays)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            if (effect->getParameter(effect, kVolume) == level && QuietHost::updateDisplays.load() >= displays)
                return ::testing::AssertionSuccess();
            render();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return ::testing::AssertionFailure()
               << "level " << effect->getParameter(effect, kVolume) << " (wanted " << level << "), updateDisplay calls "
               << QuietHost::updateDisplays.load() << " (wanted " << displays << ")";
    }

    // Level of the note from its block on.
    static double rms(const std::vector<float>& samples, std::size_t from)
    {
        double sum = 0.0;
        for (std::size_t i = from; i < samples.size(); ++i)
            sum += static_cast<double>(samples[i]) * samples[i];
        return samples.size() > from ? std::sqrt(sum / static_cast<double>(samples.size() - from)) : 0.0;
    }

    // A note played now, then released: where it began (a note held for its
    // preset starts later) and its level over blocks blocks from there. Paced, the render keeps the clock a host's
    // audio thread keeps; else it goes as fast as it can.
    struct PlayedNote {
        long onset = -1;
        double level = 0.0;
    };
    PlayedNote playNote(Block* start, int blocks, bool paced = false)
    {
        played.clear();
        const auto began = std::chrono::steady_clock::now();
        const auto keepPace = [&] {
            if (paced)
                std::this_thread::sleep_until(
                    began + std::chrono::microseconds(static_cast<long long>(played.size() * 1000000.0 / 44100.0)));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        render(start);
        keepPace();
        PlayedNote note;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            for (std::size_t i = 0; note.onset < 0 && i < played.size(); ++i)
                if (std::fabs(played[i]) > 1e-4f)
                    note.onset = static_cast<long>(i);
            if (note.onset >= 0 && played.size() >= static_cast<std::size_t>(note.onset) + blocks * kBlock)
                break;
            render();
            keepPace();
        }
        if (note.onset >= 0) {
            const auto from = played.begin() + note.onset;
            note.level = rms(std::vector<float>(from, from + blocks * kBlock), 0);
        }
        Block off{noteOff(0, 60)};
        render(&off);
        for (int i = 0; i < 40; ++i)
            render();
        return note;
    }

    TempHome home;
    void* module = nullptr;
    AEffect* effect = nullptr;
    std::vector<std::vector<float>> outputs;
    std::vector<float*> pointers;
    std::vector<float> played;
};

// The counter itself: every name it defines is the one the global scope
// gives a module (so the plug-in's calls reach it), and the calls a plug-in
// makes while it starts, which read the data folder, are counted on the
// marked thread and on no other.
TEST_P(ProgramChangeThroughHost, TheAudioThreadCounterSeesThePluginsOwnCalls)
{
    if (!audiothread::counting())
        GTEST_SKIP() << "the sanitizers keep their own allocator and file calls";

    const std::string file = home.dataFolder() + "/counted";
    write(file, "x");
    struct Call {
        const char* name;
        std::function<void(void*)> call;
        long audiothread::Counts::*counted;
    };
    using OpenFn = int (*)(const char*, int, ...);
    using OpenAtFn = int (*)(int, const char*, int, ...);
    using FopenFn = FILE* (*)(const char*, const char*);
    using StatFn = int (*)(const char*, struct stat*);
    using StatAtFn = int (*)(int, const char*, struct stat*, int);
    const char* path = file.c_str();
    const Call calls[] = {
        {"open", [&](void* f) { ::close(reinterpret_cast<OpenFn>(f)(path, O_RDONLY)); }, &audiothread::Counts::opens},
        {"open64", [&](void* f) { ::close(reinterpret_cast<OpenFn>(f)(path, O_RDONLY)); }, &audiothread::Counts::opens},
        {"openat", [&](void* f) { ::close(reinterpret_cast<OpenAtFn>(f)(AT_FDCWD, path, O_RDONLY)); },
         &audiothread::Counts::opens},
        {"openat64", [&](void* f) { ::close(reinterpret_cast<OpenAtFn>(f)(AT_FDCWD, path, O_RDONLY)); },
         &audiothread::Counts::opens},
        {"fopen", [&](void* f) { std::fclose(reinterpret_cast<FopenFn>(f)(path, "rb")); }, &audiothread::Counts::opens},
        {"fopen64", [&](void* f) { std::fclose(reinterpret_cast<FopenFn>(f)(path, "rb")); },
         &audiothread::Counts::opens},
        {"stat",
         [&](void* f) {
             struct stat info {};
             reinterpret_cast<StatFn>(f)(path, &info);
         },
         &audiothread::Counts::stats},
        {"lstat",
         [&](void* f) {
             struct stat info {};
             reinterpret_cast<StatFn>(f)(path, &info);
         },
         &audiothread::Counts::stats},
        {"fstatat",
         [&](void* f) {
             struct stat info {};
             reinterpret_cast<StatAtFn>(f)(AT_FDCWD, path, &info, 0);
         },
         &audiothread::Counts::stats},
        {"malloc", [](void* f) { std::free(reinterpret_cast<void* (*)(size_t)>(f)(16)); }, &audiothread::Counts::heap},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        void* global = dlsym(RTLD_DEFAULT, c.name);
        ASSERT_NE(global, nullptr);
        audiothread::reset();
        audiothread::watch(true);
        c.call(global);
        audiothread::watch(false);
        EXPECT_GE(audiothread::counts().*c.counted, 1) << "the module's " << c.name << " would not be counted";
        audiothread::reset();
        c.call(global);
        EXPECT_EQ(audiothread::counts().*c.counted, 0) << "counted on an unmarked thread";
    }

    // A second instance of the module starts on the marked thread.
    auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(module, "VSTPluginMain"));
    ASSERT_NE(entry, nullptr);
    audiothread::reset();
    audiothread::watch(true);
    AEffect* second = entry(&QuietHost::callback);
    if (second != nullptr)
        second->dispatcher(second, effOpen, 0, 0, nullptr, 0.0f);
    audiothread::watch(false);
    ASSERT_NE(second, nullptr);
    const audiothread::Counts started = audiothread::counts();
    second->dispatcher(second, effClose, 0, 0, nullptr, 0.0f);
    EXPECT_GT(started.heap, 0);
    EXPECT_GT(started.opens, 0);
    EXPECT_GT(started.stats, 0);
}

// Bank selects, program changes, a hundred program changes in one block and
// the blocks that apply their presets: nothing on the audio thread.
TEST_P(ProgramChangeThroughHost, TheAudioThreadMakesNoHeapCallAndOpensNoFileForSelections)
{
    int displays = QuietHost::updateDisplays.load();
    audiothread::reset();

    // Bank select, sub-bank select and program change with controllers and a
    // note behind them, all through the event path.
    Block select{{0, 0xB0, 0, 1},   {0, 0xB0, 32, 1},    {5, 0xE0, 0, 0x50}, programChange(10, 2), {12, 0xE0, 0, 0x60},
                 {14, 0xB0, 1, 64}, {15, 0xB0, 11, 100}, {16, 0xD0, 30, 0},  {17, 0xA0, 60, 40},   noteOn(20, 60)};
    render(&select);
    ASSERT_TRUE(renderUntilLoaded(kLevels[0][2], ++displays));
    Block release{noteOff(0, 60)};
    render(&release);

    // A hundred program changes in one block, the last naming preset 1.
    std::vector<std::array<int, 4>> burst;
    for (int i = 0; i < 100; ++i)
        burst.push_back(programChange(i * 2, (i + 2) % 4));
    burst.push_back(programChange(210, 1));
    Block many(burst);
    render(&many);
    ASSERT_TRUE(renderUntilLoaded(kLevels[0][1], ++displays));

    // Banks selects alone move the selection and load nothing; the program
    // change behind them loads from the other bank.
    Block bankOnly{{0, 0xB0, 0, 2}, {0, 0xB0, 32, 1}};
    render(&bankOnly);
    for (int i = 0; i < 4; ++i)
        render();
    Block otherBank{programChange(0, 3)};
    render(&otherBank);
    ASSERT_TRUE(renderUntilLoaded(kLevels[1][3], ++displays));

    const audiothread::Counts seen = audiothread::counts();
    if (audiothread::counting()) {
        EXPECT_EQ(seen.heap, 0);
        EXPECT_EQ(seen.opens, 0);
        EXPECT_EQ(seen.stats, 0);
        EXPECT_GT(audiothread::parametresOpens(), 0) << "the presets were read on another thread";
    }
}

TEST_P(ProgramChangeThroughHost, AHundredProgramChangesInOneBlockLoadOnlyTheLast)
{
    // What one load reads, then what a burst reads.
    const int displays = QuietHost::updateDisplays.load();
    audiothread::resetParametresOpens();
    Block one{{0, 0xB0, 0, 1}, programChange(0, 3)};
    render(&one);
    ASSERT_TRUE(renderUntilLoaded(kLevels[0][3], displays + 1));
    const long opensOfOneLoad = audiothread::parametresOpens();
    audiothread::resetParametresOpens();

    std::vector<std::array<int, 4>> burst;
    for (int i = 0; i < 100; ++i)
        burst.push_back(programChange(i, i % 3));  // the last names preset 0
    Block many(burst);
    render(&many);
    ASSERT_TRUE(renderUntilLoaded(kLevels[0][0], displays + 2));
    for (int i = 0; i < 20; ++i)
        render();
    EXPECT_EQ(QuietHost::updateDisplays.load(), displays + 2) << "one load for the burst";
    if (audiothread::counting()) {
        EXPECT_GT(opensOfOneLoad, 0);
        EXPECT_EQ(audiothread::parametresOpens(), opensOfOneLoad) << "the burst read as much as one load";
    }
}

// A note behind a program change in its own block sounds as the same note
// does with that preset loaded beforehand, with the engine restarted while
// suspended. Offline the audio thread waits for the preset. In real time
// (paced at the clock) the note waits for it up to a tenth of a second of
// audio: when the preset's reading takes longer (a loaded machine starves the
// loader's thread) the note starts then with the programme before, late but
// not lost, and the new programme comes in under it.
TEST_P(ProgramChangeThroughHost, ANoteAfterAProgramChangeInItsBlockSoundsTheNewPreset)
{
    constexpr int kBlocks = 40;
    constexpr long kNoteAt = 100;
    constexpr long kHoldFrames = 4410;
    // Preset 0 (0.8) as the sound before, preset 2 (0.2) asked for.
    // The count before the block: the load may be applied, and told, within it.
    const int displays = QuietHost::updateDisplays.load();
    Block first{{0, 0xB0, 0, 1}, programChange(0, 0)};
    render(&first);
    ASSERT_TRUE(renderUntilLoaded(kLevels[0][0], displays + 1));
    Block plain{noteOn(kNoteAt, 60)};
    const double before = playNote(&plain, kBlocks).level;

    for (int level : {kVstProcessLevelOffline, kVstProcessLevelRealtime}) {
        SCOPED_TRACE(level);
        QuietHost::processLevel = level;
        Block back{programChange(0, 0)};
        render(&back);
        ASSERT_TRUE(renderUntilLoaded(kLevels[0][0], 0));
        for (int i = 0; i < 40; ++i)
            render();

        const bool realTime = level == kVstProcessLevelRealtime;
        Block changeThenNote{programChange(50, 2), noteOn(kNoteAt, 60)};
        const PlayedNote changed = playNote(&changeThenNote, kBlocks, realTime);
        EXPECT_EQ(effect->getParameter(effect, kVolume), kLevels[0][2]);
        ASSERT_GE(changed.onset, 0) << "the note was lost";

        // The reference: the preset loaded, the engine restarted while suspended.
        dispatch(effMainsChanged, 0, 0);
        dispatch(effMainsChanged, 0, 1);
        const PlayedNote reference = playNote(&plain, kBlocks);
        EXPECT_GT(reference.level, 1e-4);
        // Engines restarted apart differ in their effects' and LFOs' state.
        const bool heldToTheBound = realTime && changed.onset >= kNoteAt + kHoldFrames - kBlock;
        if (heldToTheBound) {
            EXPECT_LE(changed.onset, kNoteAt + kHoldFrames + kBlock) << "held past its bound";
        } else {
            EXPECT_NEAR(changed.level, reference.level, 0.35 * reference.level);
            EXPECT_GT(before, 2.0 * changed.level) << "the note kept the preset before the change";
        }
    }
}

// A program change leaves the engine where a full re-send of the programme
// takes it (a guard for any cheaper apply). Two instances play the same blocks;
// after each load one of them is sent the whole programme again (the host
// selects its program anew) and both must render the same samples. The two
// presets differ in globals, part settings, links, a slot's values and the
// part mode. Both instances play without drift (the library's part tunes are
// 0): with it, the extra re-send alone would set the voices apart.
TEST_P(ProgramChangeThroughHost, AProgramChangeLeavesTheEngineWhereAFullReapplyDoes)
{
    const fs::path bank = fs::path(home.dataFolder()) / "save/P1/B0";
    write(bank / "I2" / "Parametres",
          "VOLUME " + std::to_string(kLevels[1][2]) +
              "\nBRILLANCE 0.3\nRESONANCE 0.7\nON_CHORUS 1\nSPEED_CHORUS 0.6\nON_DELAI 1\nDRY_WET_DELAI 0.4\n"
              "PANORAMIQUE_VOIE1 0.2\nVOLUME_VOIE1 0.9\nDETUNE_VOIE1 0.6\nTRANSPOSE_VOIE1 0.6\n"
              "NUM_PATCH_VOIE1 2\nNUM_PATCH_VOIE2 1\nNUM_PATCH_VOIE3 3\n");
    write(bank / "I2" / "Patch2", "CUTOFF_LOW1 0.3\nRES_LOW1 0.6\nATTACK_TEMPS_VCA1 0.1\nDETUNE 0.7\n");
    write(bank / "I3" / "Parametres",
          "VOLUME " + std::to_string(kLevels[1][3]) +
              "\nBRILLANCE 0.6\nON_CHORUS 0\nPANORAMIQUE_VOIE1 0.8\nVOLUME_VOIE2 0.5\nTRAPPE_MULTI 2\n"
              "NUM_PATCH_VOIE1 1\nNUM_PATCH_VOIE2 2\n");
    write(bank / "I3" / "Patch1", "CUTOFF_LOW1 0.8\nOSC1_WIDTH 0.2\nRELEASE_TEMPS_VCA1 0.3\n");

    QuietHost::processLevel = kVstProcessLevelOffline;
    auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(module, "VSTPluginMain"));
    ASSERT_NE(entry, nullptr);
    AEffect* full = entry(&QuietHost::callback);
    ASSERT_NE(full, nullptr);
    const auto fullDispatch = [full](VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, float opt = 0.0f) {
        return full->dispatcher(full, opcode, index, value, nullptr, opt);
    };
    fullDispatch(effOpen);
    fullDispatch(effSetSampleRate, 0, 0, 44100.0f);
    fullDispatch(effSetBlockSize, 0, kBlock);
    fullDispatch(effMainsChanged, 0, 1);
    std::vector<std::vector<float>> fullOutputs(effect->numOutputs, std::vector<float>(kBlock));
    std::vector<float*> fullPointers;
    for (auto& output : fullOutputs)
        fullPointers.push_back(output.data());
    for (int i = 0; i < 8; ++i)
        full->processReplacing(full, nullptr, fullPointers.data(), kBlock);

    // Both instances, one block; true when every output sample matched.
    const auto both = [&](Block* block) {
        if (block != nullptr)
            full->dispatcher(full, effProcessEvents, 0, 0, block->get(), 0.0f);
        full->processReplacing(full, nullptr, fullPointers.data(), kBlock);
        render(block);
        for (std::size_t o = 0; o < outputs.size(); ++o)
            if (std::memcmp(outputs[o].data(), fullOutputs[o].data(), kBlock * sizeof(float)) != 0)
                return false;
        return true;
    };
    const auto settle = [&](float level) {
        for (int i = 0; i < 2000; ++i) {
            if (effect->getParameter(effect, kVolume) == level && full->getParameter(full, kVolume) == level) {
                for (int b = 0; b < kProgrammeSliceBlocks; ++b)
                    both(nullptr);
                return true;
            }
            both(nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    // A chord held over 30 blocks, then released; the blocks that differ.
    const auto chordDiffers = [&] {
        int differing = 0;
        Block on{noteOn(0, 48), noteOn(3, 60), noteOn(7, 67)};
        differing += both(&on) ? 0 : 1;
        for (int i = 0; i < 30; ++i)
            differing += both(nullptr) ? 0 : 1;
        Block off{noteOff(0, 48), noteOff(0, 60), noteOff(0, 67)};
        differing += both(&off) ? 0 : 1;
        for (int i = 0; i < 60; ++i)
            differing += both(nullptr) ? 0 : 1;
        return differing;
    };

    // Equal instances play equal samples, or nothing below means anything.
    Block select{{0, 0xB0, 0, 2}, {0, 0xB0, 32, 1}, programChange(0, 0)};
    both(&select);
    ASSERT_TRUE(settle(kLevels[1][0]));
    ASSERT_EQ(chordDiffers(), 0) << "two instances render apart by themselves";

    for (int program : {2, 3, 2, 0}) {
        SCOPED_TRACE(program);
        Block change{programChange(0, program)};
        both(&change);
        ASSERT_TRUE(settle(kLevels[1][program]));
        fullDispatch(effSetProgram, 0, 0);  // the whole programme again, at the next block
        both(nullptr);
        EXPECT_EQ(chordDiffers(), 0);
    }

    fullDispatch(effMainsChanged, 0, 0);
    fullDispatch(effClose);
}

// A preset whose multi-patch file cannot be opened (a folder where the file
// belongs): the programme stays as it was and the note behind it plays.
TEST_P(ProgramChangeThroughHost, APresetThatCannotBeReadLeavesTheSoundAsItWas)
{
    const fs::path damaged = fs::path(home.dataFolder()) / "save/P0/B0/I3/Parametres";
    fs::remove(damaged);
    fs::create_directories(damaged / "inside");

    const int displays = QuietHost::updateDisplays.load();
    Block first{{0, 0xB0, 0, 1}, programChange(0, 1)};
    render(&first);
    ASSERT_TRUE(renderUntilLoaded(kLevels[0][1], displays + 1));
    Block plain{noteOn(100, 60)};
    const double before = playNote(&plain, 40).level;

    QuietHost::processLevel = kVstProcessLevelOffline;
    Block changeThenNote{programChange(50, 3), noteOn(100, 60)};
    const double after = playNote(&changeThenNote, 40).level;
    EXPECT_EQ(effect->getParameter(effect, kVolume), kLevels[0][1]);
    EXPECT_GT(before, 1e-4);
    EXPECT_GT(after, 1e-4) << "the note behind the change played";

    // The request blocks none after it: the next loads and is told.
    const int displaysBeforeNext = QuietHost::updateDisplays.load();
    Block next{programChange(0, 2)};
    render(&next);
    EXPECT_TRUE(renderUntilLoaded(kLevels[0][2], displaysBeforeNext + 1));
}

// The first bank select and program change after the start load the preset
// they name, also when the program number is the one selected at the start.
TEST_P(ProgramChangeThroughHost, TheFirstBankSelectAndProgramChangeAfterTheStartLoad)
{
    QuietHost::processLevel = kVstProcessLevelOffline;
    const int displays = QuietHost::updateDisplays.load();
    Block select{{0, 0xB0, 0, 2}, programChange(0, 0)};
    render(&select);
    EXPECT_TRUE(renderUntilLoaded(kLevels[1][0], displays + 1));
}

// A held note sounds on through its programme sent again whole (a host that
// selects its program anew, a morph, a preset that came late): every zone
// and part assignment is named again but none moves. Measured against the
// same note with nothing sent, and against the note let go.
TEST_P(ProgramChangeThroughHost, AHeldNoteSoundsOnThroughItsProgrammeSentAgain)
{
    const int displays = QuietHost::updateDisplays.load();
    Block first{{0, 0xB0, 0, 1}, programChange(0, 0)};
    render(&first);
    ASSERT_TRUE(renderUntilLoaded(kLevels[0][0], displays + 1));

    enum Then { nothing, sentAgain, letGo };
    double level[3] = {};
    for (const Then then : {nothing, sentAgain, letGo}) {
        Block on{noteOn(0, 60)};
        render(&on);
        for (int i = 0; i < 20; ++i)
            render();
        if (then == sentAgain)
            dispatch(effSetProgram, 0, 0);
        Block off{noteOff(0, 60)};
        render(then == letGo ? &off : nullptr);
        played.clear();
        for (int i = 0; i < 60; ++i)
            render();
        level[then] = rms(played, 0);  // the whole stretch: an LFO moves the level within it
        render(&off);
        for (int i = 0; i < 200; ++i)
            render();
    }
    ASSERT_GT(level[nothing], 1e-3);
    ASSERT_LT(level[letGo], 0.5 * level[nothing]) << "a released note must fade here for the test to tell";
    EXPECT_GT(level[sentAgain], 0.5 * level[nothing]) << "the note was cut by the send";
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, ProgramChangeThroughHost,
                         ::testing::Values("orvana2.so", "orvana2-multi.so"),
                         [](const auto& info) { return std::string(info.param[7] == '-' ? "TenOutputs" : "Stereo"); });

}  // namespace
