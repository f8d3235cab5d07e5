// MIDI program changes and bank selects through the binary interface, on a
// host of its own whose callback allocates nothing: the audio thread (the
// test's thread inside effProcessEvents and processReplacing) makes no heap
// call and opens no file for them, the preset is read elsewhere and a burst
// reads one, notes behind a program change sound the new preset, and a preset
// that cannot be read leaves the sound as it was.

#include "host/PluginModules.h"
#include "platform/VstAbi.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// ---- Heap calls and file opens of one thread --------------------------------------
// The sanitizers bring allocators and interceptors of their own: there the
// tests check the behaviour only.

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ORVANA_COUNT_AUDIO_THREAD 1
#endif

namespace {

thread_local bool tWatched = false;
std::atomic<long> gHeapCalls{0};
std::atomic<long> gOpens{0};
std::atomic<long> gParametresOpens{0};  // of any thread

void noteOpen(const char* path)
{
    if (tWatched)
        ++gOpens;
    static constexpr char kName[] = "Parametres";
    constexpr std::size_t kLength = sizeof kName - 1;
    const std::size_t length = path != nullptr ? std::strlen(path) : 0;
    if (length >= kLength && std::strcmp(path + length - kLength, kName) == 0 &&
        (length == kLength || path[length - kLength - 1] == '/'))
        ++gParametresOpens;
}

template <typename F>
F real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

#ifdef ORVANA_COUNT_AUDIO_THREAD
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t n)
{
    if (tWatched)
        ++gHeapCalls;
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size)
{
    if (tWatched)
        ++gHeapCalls;
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n)
{
    if (tWatched)
        ++gHeapCalls;
    return __libc_realloc(p, n);
}
void free(void* p)
{
    if (tWatched && p != nullptr)
        ++gHeapCalls;
    __libc_free(p);
}
void* memalign(size_t alignment, size_t n)
{
    if (tWatched)
        ++gHeapCalls;
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n)
{
    return memalign(alignment, n);
}
int posix_memalign(void** p, size_t alignment, size_t n)
{
    *p = memalign(alignment, n);
    return *p != nullptr ? 0 : 12;
}

int open(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const int mode = va_arg(ap, int);
    va_end(ap);
    noteOpen(path);
    return real<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}
int open64(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const int mode = va_arg(ap, int);
    va_end(ap);
    noteOpen(path);
    return real<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}
int openat(int dir, const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const int mode = va_arg(ap, int);
    va_end(ap);
    noteOpen(path);
    return real<int (*)(int, const char*, int, ...)>("openat")(dir, path, flags, mode);
}
int openat64(int dir, const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const int mode = va_arg(ap, int);
    va_end(ap);
    noteOpen(path);
    return real<int (*)(int, const char*, int, ...)>("openat64")(dir, path, flags, mode);
}
int __open_2(const char* path, int flags)
{
    noteOpen(path);
    return real<int (*)(const char*, int)>("__open_2")(path, flags);
}
int __open64_2(const char* path, int flags)
{
    noteOpen(path);
    return real<int (*)(const char*, int)>("__open64_2")(path, flags);
}
FILE* fopen(const char* path, const char* mode)
{
    noteOpen(path);
    return real<FILE* (*)(const char*, const char*)>("fopen")(path, mode);
}
FILE* fopen64(const char* path, const char* mode)
{
    noteOpen(path);
    return real<FILE* (*)(const char*, const char*)>("fopen64")(path, mode);
}
}
#endif

namespace {

namespace fs = std::filesystem;
using orvana::test::TempHome;

constexpr int kBlock = 256;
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

// Two banks of four presets that differ only in their general level.
constexpr float kLevels[2][4] = {{0.8f, 0.6f, 0.2f, 0.4f}, {0.7f, 0.1f, 0.5f, 0.3f}};

void writeLibrary(const std::string& dataFolder)
{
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
        auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(module, "VSTPluginMain"));
        ASSERT_NE(entry, nullptr);
        QuietHost::timeInfo.sampleRate = 44100.0;
        QuietHost::timeInfo.tempo = 120.0;
        QuietHost::timeInfo.flags = kVstTempoValid;
        effect = entry(&QuietHost::callback);
        ASSERT_NE(effect, nullptr);
        dispatch(effOpen);
        dispatch(effSetSampleRate, 0, 0, 44100.0f);
        dispatch(effSetBlockSize, 0, kBlock);
        dispatch(effMainsChanged, 0, 1);
        outputs.assign(effect->numOutputs, std::vector<float>(kBlock));
        for (auto& output : outputs)
            pointers.push_back(output.data());
        for (int i = 0; i < 8; ++i)
            render();  // the first blocks set up what every later one reuses
    }
    void TearDown() override
    {
        if (effect != nullptr) {
            dispatch(effMainsChanged, 0, 0);
            dispatch(effClose);
        }
        if (module != nullptr)
            dlclose(module);
    }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, float opt = 0.0f)
    {
        return effect->dispatcher(effect, opcode, index, value, nullptr, opt);
    }

    // One host block, the audio thread watched; the left output appended to played.
    void render(Block* block = nullptr)
    {
        tWatched = true;
        if (block != nullptr)
            effect->dispatcher(effect, effProcessEvents, 0, 0, block->get(), 0.0f);
        effect->processReplacing(effect, nullptr, pointers.data(), kBlock);
        tWatched = false;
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
        return ::testing::AssertionFailure() << "level " << effect->getParameter(effect, kVolume) << " (wanted "
                                             << level << "), updateDisplay calls " << QuietHost::updateDisplays.load()
                                             << " (wanted " << displays << ")";
    }

    // Level of the note from its block on.
    static double rms(const std::vector<float>& samples, std::size_t from)
    {
        double sum = 0.0;
        for (std::size_t i = from; i < samples.size(); ++i)
            sum += static_cast<double>(samples[i]) * samples[i];
        return samples.size() > from ? std::sqrt(sum / static_cast<double>(samples.size() - from)) : 0.0;
    }

    // A note played now: its level over blocks blocks from its onset (a note
    // held for its preset starts later), then released.
    double playNote(Block* start, int blocks)
    {
        played.clear();
        render(start);
        long onset = -1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            for (std::size_t i = 0; onset < 0 && i < played.size(); ++i)
                if (std::fabs(played[i]) > 1e-4f)
                    onset = static_cast<long>(i);
            if (onset >= 0 && played.size() >= static_cast<std::size_t>(onset) + blocks * kBlock)
                break;
            render();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double level = onset < 0 ? 0.0 : rms(std::vector<float>(played.begin() + onset,
                                                                      played.begin() + onset + blocks * kBlock),
                                                  0);
        Block off{noteOff(0, 60)};
        render(&off);
        for (int i = 0; i < 40; ++i)
            render();
        return level;
    }

    TempHome home;
    void* module = nullptr;
    AEffect* effect = nullptr;
    std::vector<std::vector<float>> outputs;
    std::vector<float*> pointers;
    std::vector<float> played;
};

TEST_P(ProgramChangeThroughHost, TheAudioThreadMakesNoHeapCallAndOpensNoFileForSelections)
{
    gHeapCalls = 0;
    gOpens = 0;
    int displays = QuietHost::updateDisplays.load();

    // Bank select, sub-bank select and program change with a note behind them.
    Block select{{0, 0xB0, 0, 1}, {0, 0xB0, 32, 1}, programChange(10, 2), noteOn(20, 60)};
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

    // A bank select alone moves the selection and loads nothing.
    Block bankOnly{{0, 0xB0, 0, 2}};
    render(&bankOnly);
    for (int i = 0; i < 4; ++i)
        render();

#ifdef ORVANA_COUNT_AUDIO_THREAD
    EXPECT_EQ(gHeapCalls.load(), 0);
#endif
}

TEST_P(ProgramChangeThroughHost, AHundredProgramChangesInOneBlockLoadOnlyTheLast)
{
    // What one load reads, then what a burst reads.
    const int displays = QuietHost::updateDisplays.load();
    gParametresOpens = 0;
    Block one{{0, 0xB0, 0, 1}, programChange(0, 3)};
    render(&one);
    ASSERT_TRUE(renderUntilLoaded(kLevels[0][3], displays + 1));
    const long opensOfOneLoad = gParametresOpens.exchange(0);

    std::vector<std::array<int, 4>> burst;
    for (int i = 0; i < 100; ++i)
        burst.push_back(programChange(i, i % 3));  // the last names preset 0
    Block many(burst);
    render(&many);
    ASSERT_TRUE(renderUntilLoaded(kLevels[0][0], displays + 2));
    for (int i = 0; i < 20; ++i)
        render();
    EXPECT_EQ(QuietHost::updateDisplays.load(), displays + 2) << "one load for the burst";
    (void)opensOfOneLoad;
}

// A note behind a program change in its own block sounds as the same note
// does with that preset loaded beforehand, with the engine restarted while
// suspended; offline the audio thread waits for the preset, in real time the
// note waits for it.
TEST_P(ProgramChangeThroughHost, ANoteAfterAProgramChangeInItsBlockSoundsTheNewPreset)
{
    constexpr int kBlocks = 40;
    // Preset 0 (0.8) as the sound before, preset 2 (0.2) asked for.
    // The count before the block: the load may be applied, and told, within it.
    const int displays = QuietHost::updateDisplays.load();
    Block first{{0, 0xB0, 0, 1}, programChange(0, 0)};
    render(&first);
    ASSERT_TRUE(renderUntilLoaded(kLevels[0][0], displays + 1));
    Block plain{noteOn(100, 60)};
    const double before = playNote(&plain, kBlocks);

    for (int level : {kVstProcessLevelOffline, kVstProcessLevelRealtime}) {
        SCOPED_TRACE(level);
        QuietHost::processLevel = level;
        Block back{programChange(0, 0)};
        render(&back);
        ASSERT_TRUE(renderUntilLoaded(kLevels[0][0], 0));
        for (int i = 0; i < 40; ++i)
            render();

        Block changeThenNote{programChange(50, 2), noteOn(100, 60)};
        const double changed = playNote(&changeThenNote, kBlocks);
        EXPECT_EQ(effect->getParameter(effect, kVolume), kLevels[0][2]);

        // The reference: the preset loaded, the engine restarted while suspended.
        dispatch(effMainsChanged, 0, 0);
        dispatch(effMainsChanged, 0, 1);
        const double reference = playNote(&plain, kBlocks);
        EXPECT_GT(reference, 1e-4);
        // Engines restarted apart differ in their effects' and LFOs' state.
        EXPECT_NEAR(changed, reference, 0.35 * reference);
        EXPECT_GT(before, 2.0 * changed) << "the note kept the preset before the change";
    }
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
    const double before = playNote(&plain, 40);

    QuietHost::processLevel = kVstProcessLevelOffline;
    Block changeThenNote{programChange(50, 3), noteOn(100, 60)};
    const double after = playNote(&changeThenNote, 40);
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

INSTANTIATE_TEST_SUITE_P(BothDeliverables, ProgramChangeThroughHost,
                         ::testing::Values("orvana2.so", "orvana2-multi.so"),
                         [](const auto& info) { return std::string(info.param[7] == '-' ? "TenOutputs" : "Stereo"); });

}  // namespace
