#pragma once
// Recording doubles of everything an Orvana instance talks to (host callback,
// engine, editor) and a fixture that starts instances on them. Control mapping
// and the preset library are the real ones, in the fixture's temporary data
// folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <mutex>
#include <vector>

#include "core/Orvana.h"
#include "editor/OrvanaEdit.h"
#include "editor/OrvanaEditFactory.h"
#include "plugin/OrvanaFrontEnd.h"
#include "core/OrvanaEngine.h"
#include "support/TempHome.h"

// The tests' one door to an instance's private state (core/Orvana.h befriends it).
class OrvanaTestAccess {
public:
    static int64_t eventCount(Orvana& o) { return o.mMidiPath.size(); }
    // Hands the queued MIDI over as the render loop does at the block's end,
    // without a mapping pass or audio: what a message did shows at once.
    static void deliverQueuedMidi(Orvana& o)
    {
        const Orvana::EngineThreadScope engineThread;
        o.mMidiPath.dispatchDue(1 << 30, o.mMidiDelivery);
    }
    static double tempo(Orvana& o) { return o.mTempo; }
    static std::atomic<int64_t>& loadRequest(Orvana& o) { return o.mLoadRequest; }
    // The preset loader's thread has nothing left to do, no marker nor note
    // held behind one waits, and the last programme reached the engine whole.
    static bool selectionsSettled(Orvana& o)
    {
        return (o.mPresetLoader == nullptr || o.mPresetLoader->idle()) && o.mMidiPath.markers() == 0 &&
               o.mMidiPath.size() == 0 && !o.spreadSendPending();
    }
    static bool spreadSendPending(Orvana& o) { return o.spreadSendPending(); }
    static bool loaderIdle(Orvana& o) { return o.mPresetLoader == nullptr || o.mPresetLoader->idle(); }
    // The loader's thread handed over a programme for every request so far,
    // and the audio thread has not applied it yet.
    static bool presetReady(Orvana& o)
    {
        return o.mPresetLoader != nullptr && o.mPresetLoader->readyPending() &&
               o.mPresetLoader->doneSeq() == o.mSelectionSeq;
    }
    static int64_t& tuneChanged(Orvana& o) { return o.mTuneChanged; }
    static int64_t& reentrant(Orvana& o) { return o.mReentrant; }
    static std::atomic<int64_t>& sampleRateChanging(Orvana& o) { return o.mSampleRateChanging; }
    static int64_t selectedBank(Orvana& o) { return o.mSelBank; }
    static int64_t selectedSubBank(Orvana& o) { return o.mSelSubBank; }
    static int64_t selectedPreset(Orvana& o) { return o.mSelPreset; }
    static void setCounts(Orvana& o, int64_t banks, int64_t subBanks, int64_t presets)
    {
        o.mNbBank = banks;
        o.mNbSubBank = subBanks;
        o.mNbPreset = presets;
    }
    static void setBusy(Orvana& o, int value) { o.mBusy = value; }
    static int busy(Orvana& o) { return o.mBusy.load(); }
    static void setTempo(Orvana& o, double bpm) { o.mTempo = bpm; }

    // ---- Selection, the preset loader's and writer's state ----
    static std::array<int64_t, 3> selection(Orvana& o) { return {o.mSelBank, o.mSelSubBank, o.mSelPreset}; }
    static std::array<int64_t, 3> counts(Orvana& o) { return {o.mNbBank, o.mNbSubBank, o.mNbPreset}; }
    static void select(Orvana& o, int64_t bank, int64_t subBank, int64_t preset)
    {
        o.mSelBank = bank;
        o.mSelSubBank = subBank;
        o.mSelPreset = preset;
    }
    static int64_t partPatch(Orvana& o, int part) { return o.mPartPatch[part]; }
    static int64_t& startCounter(Orvana& o) { return o.mStartCounter; }
    static int64_t& slotsInUse(Orvana& o) { return o.mSlotsInUse; }
    static int64_t slotLoaded(Orvana& o, int slot) { return o.mSlotLoaded[slot]; }
    static int64_t& copyFlag(Orvana& o) { return o.mCopyFlag; }
    static void setEditedNames(Orvana& o, const char* bank, const char* subBank, const char* preset)
    {
        std::strncpy(o.mEditBankName, bank, 23);
        std::strncpy(o.mEditSubBankName, subBank, 23);
        std::strncpy(o.mEditPresetName, preset, 23);
    }
    static void requestNew(Orvana& o, int level)
    {
        (level == 0 ? o.mNewBankRequest : level == 1 ? o.mNewSubBankRequest : o.mNewPresetRequest) = 1;
    }

    // ---- Names and the voice clipboard ----
    static std::string editBank(Orvana& o) { return o.mEditBankName; }
    static std::string editSubBank(Orvana& o) { return o.mEditSubBankName; }
    static std::string editPreset(Orvana& o) { return o.mEditPresetName; }
    static std::string selBank(Orvana& o) { return o.mSelBankName; }
    static std::string selSubBank(Orvana& o) { return o.mSelSubBankName; }
    static std::string selPreset(Orvana& o) { return o.mSelPresetName; }
    static const ParamSem& clipboard(Orvana& o) { return o.mClipboard; }

    // ---- Part lists, routing flags and cords ----
    // The parts that play a slot, in list order; -1 entries stay in the list.
    // A length below the entries leaves the rest behind the list's end.
    static void setPartList(Orvana& o, int slot, const std::vector<int64_t>& parts, int64_t length = -1)
    {
        o.mPatchListLength[slot] = length >= 0 ? length : static_cast<int64_t>(parts.size());
        for (int i = 0; i < 8; ++i)
            o.mPatchList[slot][i] = i < static_cast<int>(parts.size()) ? parts[i] : -1;
    }
    static void clearPartLists(Orvana& o)
    {
        for (int slot = 0; slot < kNumVoiceSlots; ++slot)
            setPartList(o, slot, {});
    }
    static int64_t patchLength(Orvana& o, int slot) { return o.mPatchListLength[slot]; }
    static std::vector<int64_t> patchList(Orvana& o, int slot)
    {
        return std::vector<int64_t>(o.mPatchList[slot], o.mPatchList[slot] + 8);
    }
    static int64_t& sine(Orvana& o, int channel, int part) { return o.mSineSwitch[channel][part]; }
    static int64_t& highPass(Orvana& o, int channel, int part) { return o.mHighPassSwitch[channel][part]; }
    static int64_t& lowPass(Orvana& o, int channel, int part) { return o.mLowPassSwitch[channel][part]; }
    static int64_t& derived(Orvana& o, int part) { return o.mDerivedFlag[part]; }
    static int64_t& pwmLink(Orvana& o, int channel, int part) { return o.mPulseWidthLink[channel][part]; }
    static int64_t& triggerLink(Orvana& o, int channel, int part) { return o.mLfoTriggerLink[channel][part]; }
    static int64_t& cordSource(Orvana& o, int part, int cord) { return o.mCordSource[part][cord]; }
    static int64_t& cordDestination(Orvana& o, int part, int cord) { return o.mCordDestination[part][cord]; }
};
// The names the test files use for it.
using OrvanaPresetsTestAccess = OrvanaTestAccess;
using OrvanaVoiceTestAccess = OrvanaTestAccess;
using OrvanaGlobalsTestAccess = OrvanaTestAccess;
using OrvanaSelectionTestAccess = OrvanaTestAccess;
using OrvanaChunkTestAccess = OrvanaTestAccess;

namespace orvana::test {

// ---- Host callback ------------------------------------------------------------

struct FakeHost {
    VstIntPtr version = 2400;
    bool giveTimeInfo = true;
    VstTimeInfo timeInfo{};
    std::vector<std::pair<int, float>> automated;  // audioMasterAutomate
    // Instances starting on two threads report to the one host at once.
    std::mutex automatedLock;
    int wantMidiCalls = 0;

    FakeHost()
    {
        timeInfo.sampleRate = 44100.0;
        timeInfo.tempo = 120.0;
        timeInfo.flags = kVstTempoValid;
    }

    static inline FakeHost* current = nullptr;

    static VstIntPtr callback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
    {
        FakeHost* host = current;
        if (host == nullptr)
            return 0;
        switch (opcode) {
        case audioMasterVersion:
            return host->version;
        case audioMasterAutomate: {
            const std::lock_guard<std::mutex> guard(host->automatedLock);
            host->automated.emplace_back(index, opt);
            return 0;
        }
        case audioMasterWantMidi:
            ++host->wantMidiCalls;
            return 1;
        case audioMasterGetTime:
            return host->giveTimeInfo ? reinterpret_cast<VstIntPtr>(&host->timeInfo) : 0;
        default:
            return 0;
        }
    }
};

// ---- Engine -------------------------------------------------------------------

// One thing the engine was asked: a command with the record as it was, or a
// pull of samples (command kPull) at an offset.
struct EngineCall {
    static constexpr int kPull = -1;
    int command = 0;
    ParamOrvan record{};
    int offset = 0;
    int count = 0;
};

// Serves pulls like the real engine's queue of 44-sample blocks (at most one
// block rendered per pull) and writes a constant into the outputs it is given.
class RecordingEngine : public OrvanaEngine {
public:
    static inline RecordingEngine* last = nullptr;
    static constexpr float kSample = 0.25f;

    explicit RecordingEngine(bool partOutputs) : partOutputs(partOutputs) { last = this; }
    ~RecordingEngine() override
    {
        if (last == this)
            last = nullptr;
    }

    int Init(const ParamOrvan* param) override
    {
        initCount = param->count;
        initialised = !failInit;
        return failInit ? 1 : 0;
    }
    void Fin() override
    {
        ++finCalls;
        ++finTotal;
    }
    void PanicReStart() override
    {
        ++panicCalls;
        if (auto hook = onPanicReStart)
            hook();
    }
    bool IsInitialised() const override { return initialised; }
    int Parametrage(ParamOrvan* param, OrvanCommand command) override
    {
        calls.push_back({command, *param, 0, 0});
        if (command == kCmdNote)
            ++ringUsed;
        if (auto hook = onCommand)
            hook(command);
        return 0;
    }
    int ValideConnection(int64_t, int64_t, int64_t) override { return 0; }
    void LibereConnectionEntree(int64_t, int64_t, int64_t) override {}
    int GetCarteActive(int64_t) override { return 0; }
    // A ring of ringCapacity entries that each rendered block drains.
    int NoteRingSpace() const override { return ringCapacity - ringUsed; }
    int QueuedSamples() const override { return fill; }
    int SortieEchantillons(float** outputs, int offset, int* count, int* waiting) override
    {
        return serve(outputs, offset, count, waiting, false);
    }
    int SortieEchantillonsAdd(float** outputs, int offset, int* count, int* waiting) override
    {
        ++addPulls;
        return serve(outputs, offset, count, waiting, true);
    }

    std::vector<EngineCall> commands(int command) const
    {
        std::vector<EngineCall> found;
        for (const EngineCall& call : calls)
            if (call.command == command)
                found.push_back(call);
        return found;
    }
    std::vector<EngineCall> pulls() const { return commands(EngineCall::kPull); }
    void clear() { calls.clear(); }

    static inline bool failInit = false;
    bool partOutputs;
    bool initialised = false;
    int64_t initCount = -1;
    int finCalls = 0;
    static inline int finTotal = 0;
    int panicCalls = 0;
    // Called at every restart, which every preset load makes first.
    static inline std::function<void()> onPanicReStart;
    static inline std::function<void(OrvanCommand)> onCommand;
    int addPulls = 0;
    int ringCapacity = 1 << 20;
    int ringUsed = 0;
    int fill = 0;
    int outputsGiven = 0;  // non-null output pointers of the last pull
    std::vector<EngineCall> calls;

private:
    int serve(float** outputs, int offset, int* count, int* waiting, bool add)
    {
        int n = *count;
        if (fill < n) {
            fill += 44;
            ringUsed = 0;
            n = std::min(fill, n);
        }
        if (n < 0)
            n = 0;
        outputsGiven = 0;
        for (int i = 0; i < 10; ++i) {
            if (outputs[i] == nullptr)
                continue;
            ++outputsGiven;
            for (int k = 0; k < n; ++k)
                outputs[i][offset + k] = add ? outputs[i][offset + k] + kSample : kSample;
        }
        fill -= n;
        *count = n;
        *waiting = fill > 0 ? 1 : 0;
        EngineCall pull;
        pull.command = EngineCall::kPull;
        pull.offset = offset;
        pull.count = n;
        calls.push_back(pull);
        return 0;
    }
};

// ---- Editor -------------------------------------------------------------------

class RecordingEditor : public OrvanaEdit {
public:
    explicit RecordingEditor(AudioEffect* effect) : OrvanaEdit(effect) {}
    // The audio thread's slices of a programme and the preset loader's thread tell values at once.
    void setParameter(VstInt32 index, float value) override
    {
        const std::lock_guard<std::mutex> lock(noticesLock);
        notices.emplace_back(index, value);
    }
    void sendNoteOn(int note) override { notes.push_back(note); }
    void sendNoteOff(int note) override { notes.push_back(-note - 1000); }
    void programChanged() override { ++programChanges; }

    bool noticed(long id) const
    {
        const std::lock_guard<std::mutex> lock(noticesLock);
        return std::any_of(notices.begin(), notices.end(), [id](const auto& n) { return n.first == id; });
    }
    std::vector<long> noticedIds() const
    {
        const std::lock_guard<std::mutex> lock(noticesLock);
        std::vector<long> ids;
        for (const auto& n : notices)
            ids.push_back(n.first);
        return ids;
    }

    mutable std::mutex noticesLock;
    std::vector<std::pair<long, float>> notices;
    std::vector<int> notes;  // note on: the note; note off: -note - 1000
    int programChanges = 0;
};

// ---- Control mapping ------------------------------------------------------------

// Records what a mapping pass hands out.
class RecordingControlHandler : public ControlMapHandler {
public:
    void handleControl(int parameterId, float value) override { reports.emplace_back(parameterId, value); }
    std::vector<std::pair<int, float>> reports;
};

// Gives the instance a new configuration of that name in which each
// controller drives its parameter.
inline void mapControllers(Orvana* o, const char* name, const std::vector<std::pair<ControlKey, int>>& mappings)
{
    ControlMapClient& c = o->getControlMapClient();
    if (c.getConfigNames().contains(name))
        c.load(juce::String(name));
    else
        c.create(name);
    for (const auto& [key, parameter] : mappings)
        c.assign(key.first, key.second, parameter);
}

// ---- Preset library ---------------------------------------------------------------

// A small library written into the data folder from a table: banks[i][m] is
// the number of presets of bank i's sub-bank m. Bank i is "Bank<i>", its
// sub-bank m "Sub<i>_<mm>" and preset k "Pre<i>_<mm>_<kk>", so the path name
// tells which preset a load took; each "Parametres" also sets "VOLUME" to
// presetMarker, and links part n to slot n - 1 as the defaults do.
using LibraryTable = std::vector<std::vector<int>>;

inline std::string twoDigits(int n)
{
    return (n < 10 ? "0" : "") + std::to_string(n);
}
inline std::string libraryBankName(int i)
{
    return "Bank" + std::to_string(i);
}
inline std::string librarySubBankName(int i, int m)
{
    return "Sub" + std::to_string(i) + "_" + twoDigits(m);
}
inline std::string libraryPresetName(int i, int m, int k)
{
    return "Pre" + std::to_string(i) + "_" + twoDigits(m) + "_" + twoDigits(k);
}
inline std::string libraryPath(int i, int m, int k)
{
    return libraryBankName(i) + "/" + librarySubBankName(i, m) + "/" + libraryPresetName(i, m, k);
}
inline float presetMarker(int i, int m, int k)
{
    return 0.001f * static_cast<float>(1 + 100 * i + 10 * m + k);
}

inline void writeTextFile(const std::string& path, const std::string& bytes)
{
    const juce::File file(path);
    file.getParentDirectory().createDirectory();
    file.replaceWithData(bytes.data(), bytes.size());
}

inline std::string presetFolderPath(const std::string& dataFolder, int i, int m, int k)
{
    return dataFolder + "/save/P" + std::to_string(i) + "/B" + std::to_string(m) + "/I" + std::to_string(k);
}

inline std::string readTextFile(const std::string& path)
{
    return juce::File(path).loadFileAsString().toStdString();
}

inline void writeLibrary(const std::string& dataFolder, const LibraryTable& banks)
{
    for (int i = 0; i < static_cast<int>(banks.size()); ++i) {
        const std::string bank = dataFolder + "/save/P" + std::to_string(i);
        writeTextFile(bank + "/NomPreset", libraryBankName(i));
        for (int m = 0; m < static_cast<int>(banks[i].size()); ++m) {
            writeTextFile(bank + "/B" + std::to_string(m) + "/NomBanque", librarySubBankName(i, m));
            for (int k = 0; k < banks[i][m]; ++k) {
                const std::string folder = presetFolderPath(dataFolder, i, m, k);
                writeTextFile(folder + "/NomInstrument", libraryPresetName(i, m, k));
                char volume[32];
                std::snprintf(volume, sizeof volume, "VOLUME %.6e\n", static_cast<double>(presetMarker(i, m, k)));
                std::string text = volume;
                for (int part = 1; part <= 8; ++part)
                    text += "NUM_PATCH_VOIE" + std::to_string(part) + " " + std::to_string(part - 1) + "\n";
                writeTextFile(folder + "/Parametres", text);
            }
        }
    }
}

// ---- Fixture --------------------------------------------------------------------

inline std::unique_ptr<OrvanaEngine> makeRecordingEngine(bool partOutputs)
{
    return std::make_unique<RecordingEngine>(partOutputs);
}

struct OrvanaDeleter {
    void operator()(AudioEffect* effect) const { delete effect; }
};
using OrvanaPtr = std::unique_ptr<Orvana, OrvanaDeleter>;

// Every instance runs on recording doubles, in a temporary data folder.
class OrvanaFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test plays the host's audio thread: what it changes reaches the
        // engine at once. The hand-off tests drop this to be another thread.
        engineThread.emplace();
        FakeHost::current = &host;
        RecordingEngine::failInit = false;
        RecordingEngine::onPanicReStart = nullptr;
        RecordingEngine::onCommand = nullptr;
        setOrvanaEngineFactory(&makeRecordingEngine);
    }
    void TearDown() override
    {
        instances.clear();
        setOrvanaEngineFactory(nullptr);
        FakeHost::current = nullptr;
        engineThread.reset();
    }

    // Writes a library before the first instance reads it.
    void useLibrary(const LibraryTable& banks)
    {
        writeLibrary(home.dataFolder(), banks);
        libraryWritten = true;
    }

    // Creates an instance through the entry path; null when it failed. Without
    // a library of its own the test gets one preset, as a first start leaves.
    Orvana* create(OrvanaOutputs outputs = OrvanaOutputs::stereo)
    {
        if (!libraryWritten)
            useLibrary({{1}});
        return createUnder(&FakeHost::callback, outputs);
    }

    // Creates an instance through the entry path under a host callback of the
    // test's own, on the data folder as the test left it; null when it failed.
    Orvana* createUnder(audioMasterCallback host, OrvanaOutputs outputs = OrvanaOutputs::stereo)
    {
        AudioEffect* effect = createOrvanaInstance(host, outputs, orvanaFrontEnd());
        if (effect == nullptr)
            return nullptr;
        instances.emplace_back(static_cast<Orvana*>(effect));
        return instances.back().get();
    }

    // An instance whose editor, engine and client record what they are told.
    Orvana* createRecorded(OrvanaOutputs outputs = OrvanaOutputs::stereo)
    {
        Orvana* o = create(outputs);
        editor = new RecordingEditor(o);
        o->setEditor(editor);
        engine = RecordingEngine::last;
        client = &o->getControlMapClient();
        engine->clear();
        host.automated.clear();
        return o;
    }

    void destroy(Orvana* o)
    {
        instances.erase(
            std::find_if(instances.begin(), instances.end(), [o](const OrvanaPtr& p) { return p.get() == o; }));
    }

    // Sends raw MIDI messages at the given offsets.
    static void sendMidi(Orvana* o, const std::vector<std::vector<int>>& messages, int offset = 0)
    {
        std::vector<VstMidiEvent> events(messages.size());
        std::vector<char> list(sizeof(VstEvents) + sizeof(VstEvent*) * messages.size());
        auto* header = reinterpret_cast<VstEvents*>(list.data());
        header->numEvents = static_cast<VstInt32>(messages.size());
        for (std::size_t i = 0; i < messages.size(); ++i) {
            VstMidiEvent& e = events[i];
            std::memset(&e, 0, sizeof(e));
            e.type = kVstMidiType;
            e.byteSize = sizeof(VstMidiEvent);
            const auto& m = messages[i];
            e.deltaFrames = m.size() > 3 ? m[3] : offset;
            for (std::size_t b = 0; b < 3 && b < m.size(); ++b)
                e.midiData[b] = static_cast<char>(m[b]);
            header->events[i] = reinterpret_cast<VstEvent*>(&e);
        }
        o->processEvents(header);
    }

    // Renders blocks until the preset loader's thread has done what MIDI asked
    // and the audio thread applied it (the event itself; at most 20 s).
    void settle(Orvana* o, int frames = 64)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            renderBlock(o, frames);
            if (OrvanaTestAccess::selectionsSettled(*o))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < until);
        ADD_FAILURE() << "the preset loader did not settle";
    }

    // Renders one block into fresh buffers filled with prefill.
    std::vector<std::vector<float>> renderBlock(Orvana* o, int frames, float prefill = 9.0f, bool add = false)
    {
        std::vector<std::vector<float>> buffers(10, std::vector<float>(std::max(frames, 1), prefill));
        float* outputs[10];
        for (int i = 0; i < 10; ++i)
            outputs[i] = buffers[i].data();
        if (add)
            o->process(nullptr, outputs, frames);
        else
            o->processReplacing(nullptr, outputs, frames);
        buffers.resize(o->getNumOutputs());
        return buffers;
    }

    std::optional<Orvana::EngineThreadScope> engineThread;
    TempHome home;
    FakeHost host;
    std::vector<OrvanaPtr> instances;
    bool libraryWritten = false;
    RecordingEditor* editor = nullptr;
    RecordingEngine* engine = nullptr;
    ControlMapClient* client = nullptr;
};

}  // namespace orvana::test
