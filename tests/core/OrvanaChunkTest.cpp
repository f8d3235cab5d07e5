// The host chunk on recording doubles: what getChunk hands out, every step of a
// restore, the byte-order repair, the edited names from the path, the re-send
// to host and engine, program copy and the voice clipboard.

#include "OrvanaTestRig.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/ParamIds.h"

namespace orvana::test {
namespace {

using Access = OrvanaChunkTestAccess;
using Bytes = std::vector<std::uint8_t>;

// Copies the object representation, so later comparisons are bitwise: a NaN equals itself, while
// 0.0 and -0.0 differ.
Bytes bytesOf(const ParamProgramme& p)
{
    Bytes b(sizeof(ParamProgramme));
    std::memcpy(b.data(), &p, b.size());
    return b;
}

// The index counts 4-byte words, so word 20 starts at byte 80. Nothing checks the range; the word
// must lie inside the buffer.
void setWord(Bytes& b, int word, float value)
{
    std::memcpy(b.data() + 4 * word, &value, 4);
}

float floatOfBits(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// The value a word holding v reads as in the other byte order.
float reversedReading(float v)
{
    // The bits are swapped as an integer and only then read as a float. For example 0.37725 is
    // 0x3EC126E9; reversed it is 0xE926C13E, about -1.26e25.
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return floatOfBits((bits >> 24) | ((bits >> 8) & 0xFF00u) | ((bits << 8) & 0xFF0000u) | (bits << 24));
}

// Returns the raw bits because a float comparison would fail on a NaN pattern and could not show a
// reversed map word.
std::uint32_t bitsOf(const Bytes& b, int word)
{
    std::uint32_t bits;
    std::memcpy(&bits, b.data() + 4 * word, 4);
    return bits;
}

// The chunk as the other byte order writes it: every float word reversed,
// names and the map word as they are.
Bytes otherByteOrder(Bytes b)
{
    // The parameter is a copy, so the lambda reverses that copy and the caller's chunk stays as it
    // was. Reversing twice gives the first bytes back, which lets one helper both make a swapped
    // chunk and state what its repair must give.
    auto reverseWord = [&b](int word) { std::reverse(b.begin() + 4 * word, b.begin() + 4 * word + 4); };
    for (int w = 0; w <= kWordUnused; ++w)
        reverseWord(w);
    // Both loops include their last word. The words between kWordUnused and kWordPolyphony are
    // skipped on purpose, as they are not reversed.
    for (int w = kWordPolyphony; w <= kWordPopupClic; ++w)
        reverseWord(w);
    return b;
}

void setPath(Bytes& b, const std::string& path)
{
    // The whole field is cleared first, so a short path leaves no tail of the longer one before
    // it.
    std::memset(b.data() + offsetof(ParamProgramme, pathName), 0, kPathNameBytes);
    // A path as long as the field or longer fills it without a terminating zero; the 204-character
    // case of the path test needs exactly that.
    std::memcpy(b.data() + offsetof(ParamProgramme, pathName), path.data(),
                std::min<std::size_t>(path.size(), kPathNameBytes));
}

// Tests build a programme as raw bytes, hand it to setChunk, then compare the live record, the
// bytes getChunk returns, and what the recording host, editor and engine were told. createMapped
// must run first, because it sets the pointers the tests read.
class Chunk : public OrvanaFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the data folder is asked for right after it.
        OrvanaFixture::SetUp();
        // Two configurations in the control folder, read by the first instance.
        const juce::File folder(home.dataFolder() + "/control");
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
        // control folder.
        ASSERT_TRUE(folder.createDirectory());
        // The tests rely on these pairs: id 4 is "Four" and id 5 is "Five".
        ControlMap(4, "Four").save(folder.getChildFile("Four.xml"));
        ControlMap(5, "Five").save(folder.getChildFile("Five.xml"));
    }

    Orvana* createMapped()
    {
        Orvana* o = create();
        // The editor is attached after creation, so its record starts empty. Engine and host have
        // already heard the start-up traffic, which is why only those two are cleared below.
        editor = new RecordingEditor(o);
        o->setEditor(editor);
        engine = RecordingEngine::last;
        mapClient = &o->getControlMapClient();
        engine->clear();
        host.automated.clear();
        return o;
    }

    static Bytes chunkOf(Orvana* o)
    {
        void* data = nullptr;
        const VstInt32 size = o->getChunk(&data);
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
        EXPECT_EQ(size, kProgrammeBytes);
        Bytes b(size);
        // The bytes are copied out, so the result stays as it is whatever later calls do to the
        // instance's buffer.
        std::memcpy(b.data(), data, size);
        return b;
    }

    // A programme unlike the defaults and unlike what an instance starts with.
    static Bytes distinctiveChunk()
    {
        ParamProgramme p;
        // Zeroed before the defaults are set, because setToDefaultV1 leaves some words alone and
        // those would otherwise hold stack contents.
        std::memset(&p, 0, sizeof(p));
        p.setToDefaultV1();
        // The pattern gives 0.00 to 0.96 and shifts by 7 per slot, so a value landing in the
        // neighbouring slot shows up: slot 1, id 3 gets (7 + 3) % 97 = 10, that is 0.10, while
        // slot 0, id 3 gets 0.03.
        for (int slot = 0; slot < kNumVoiceSlots; ++slot)
            for (int id = 0; id < kSlotHostParams; ++id)
                storeParam(p, hostSlotId(slot, id), 0.01f * static_cast<float>((slot * 7 + id) % 97));
        storeParam(p, kIdGeneralLevel, 0.61f);
        storeParam(p, kIdMasterTune, 0.47f);
        std::snprintf(p.programmeName, sizeof(p.programmeName), "Warm pad");
        std::snprintf(p.pathName, sizeof(p.pathName), "Strings/Solo/Warm");
        // Matches the "Five" configuration saved in SetUp, so a restore has a map to load.
        p.controlMapId = 5;
        return bytesOf(p);
    }

    // Points into the instance made by createMapped and is valid only while that instance lives.
    ControlMapClient* mapClient = nullptr;
};

TEST_F(Chunk, GetChunkHandsOutACopyOfTheProgrammeWithTheActiveMapIdOnlyWhenThereIsOne)
{
    Orvana* o = createMapped();
    // No saved configuration has id 9, so the value can only survive if getChunk leaves the word
    // alone.
    o->getCurrentProgramme()->controlMapId = 9;

    void* data = nullptr;
    EXPECT_EQ(o->getChunk(&data, true), kProgrammeBytes);
    EXPECT_NE(data, o->getCurrentProgramme()) << "the audio thread may write the live record while the host reads";
    EXPECT_EQ(std::memcmp(data, o->getCurrentProgramme(), kProgrammeBytes), 0);
    EXPECT_EQ(o->getCurrentProgramme()->controlMapId, 9) << "no configuration: the word stays";

    mapClient->load(77);  // no such id: the empty configuration, id -1
    o->getChunk(&data);
    EXPECT_EQ(o->getCurrentProgramme()->controlMapId, 9);

    // With a configuration active, getChunk writes its id into the live record as well; the check
    // below reads the record, not the returned buffer.
    mapClient->load(juce::String("Four"));
    o->getChunk(&data);
    EXPECT_EQ(o->getCurrentProgramme()->controlMapId, 4);
}

TEST_F(Chunk, ARestoredChunkGivesBackTheSameBytesAndReloadsItsMap)
{
    Orvana* o = createMapped();
    const Bytes saved = distinctiveChunk();
    // Two copies, so that a restore writing into the buffer it was given would show against the
    // untouched one.
    Bytes given = saved;

    const int panicsBefore = engine->panicCalls;
    EXPECT_EQ(o->setChunk(given.data(), static_cast<VstInt32>(given.size())), 0);
    EXPECT_GT(engine->panicCalls, panicsBefore) << "voices of the old sound are cut";
    // getChunk stores the active map's id, so this equality also needs map 5 to have been loaded
    // by the restore.
    EXPECT_EQ(chunkOf(o), saved);
    EXPECT_EQ(mapClient->getCurrentId(), 5);
    EXPECT_EQ(given, saved) << "the host's buffer is only read";

    // The editor heard the restored values, not only the engine.
    EXPECT_TRUE(editor->noticed(kIdGeneralLevel));

    // Some hosts give back the very buffer getChunk handed out.
    void* live = nullptr;
    const VstInt32 size = o->getChunk(&live);
    // Source and destination may be the same memory here. A restore that reset or refilled that
    // buffer before reading it would lose the song.
    o->setChunk(live, size);
    EXPECT_EQ(chunkOf(o), saved);
}

TEST_F(Chunk, EveryHostIdIsAutomatedOnceAndNothingAboveEveryInternalIdIsApplied)
{
    Orvana* o = createMapped();
    Bytes chunk = distinctiveChunk();
    o->setChunk(chunk.data(), static_cast<VstInt32>(chunk.size()));

    std::vector<int> automatedIds;
    for (const auto& [id, value] : host.automated) {
        automatedIds.push_back(id);
        // The value told to the host must equal the stored one exactly, with no tolerance.
        EXPECT_EQ(value, readParam(*o->getCurrentProgramme(), id)) << "id " << id;
    }
    std::vector<int> expected(kNumHostParams);
    for (int id = 0; id < kNumHostParams; ++id)
        expected[id] = id;
    // Comparing whole vectors checks three things at once: no id is missing, none is repeated, and
    // they go out in ascending order from 0.
    EXPECT_EQ(automatedIds, expected);

    // Internal ids reach the editor (and the engine) without the host.
    for (int id : {kFirstSlotInternalId, kLastSlotInternalId, kFirstGlobalInternalId, kLastGlobalInternalId})
        EXPECT_TRUE(editor->noticed(id)) << id;
    // One past the last internal id, to catch a loop that runs one step too far.
    EXPECT_FALSE(editor->noticed(kLastGlobalInternalId + 1));
}

TEST_F(Chunk, AShortChunkKeepsTheDefaultsForTheRestAndTheDefaultMapId)
{
    Orvana* o = createMapped();
    // The order matters: -1 stands for no default configuration and must come first, because
    // setDefault stays in force once it is called.
    for (int defaultId : {-1, 4}) {
        SCOPED_TRACE(defaultId);
        if (defaultId >= 0)
            ControlMapRepositorySingleton::getInstanceWithoutReference()->setDefault("Four");
        ParamProgramme& current = *o->getCurrentProgramme();
        // Words the defaults leave alone, set before the restore.
        current.selection[1] = 0.25f;
        // These values differ from what the defaults or the chunk would give, so each later check
        // tells whether the word was kept or overwritten.
        current.masterTune = 0.3f;
        current.popupClic = 1.0f;
        std::snprintf(current.pathName, sizeof(current.pathName), "Keys/EP/Tine");
        storeParam(current, kIdGeneralLevel, 0.123f);
        // An id that belongs to no configuration; it must give way to the default map's id instead
        // of surviving.
        current.controlMapId = 77;

        Bytes chunk = distinctiveChunk();
        // 4544 bytes are 8 slots of 568 bytes. Globals, names and the map word lie beyond the end,
        // although the buffer itself holds them.
        o->setChunk(chunk.data(), 4544);  // the eight voice slots only

        // Starts from the restored record, so the words setToDefaultV1 does not touch are equal by
        // construction and only the ones it sets are really compared.
        ParamProgramme defaults = current;
        defaults.setToDefaultV1();
        const ParamProgramme& restored = current;
        EXPECT_EQ(std::memcmp(restored.sem, chunk.data(), sizeof(restored.sem)), 0);
        EXPECT_EQ(std::memcmp(restored.globals, defaults.globals, sizeof(defaults.globals)), 0);
        EXPECT_EQ(restored.selection[1], 0.25f);
        EXPECT_EQ(restored.masterTune, 0.3f);
        EXPECT_EQ(restored.popupClic, 1.0f);
        EXPECT_STREQ(restored.pathName, "Keys/EP/Tine");
        // Without a default configuration the word becomes 0; on the second pass it is 4, the id
        // of "Four".
        EXPECT_EQ(restored.controlMapId, defaultId < 0 ? 0 : defaultId);
        // The short chunk carries no path, so the edited name comes from the path kept in the
        // record.
        EXPECT_EQ(Access::editPreset(*o), "Tine");
    }
}

TEST_F(Chunk, ChunksOfAnySizeRestoreOnlyWhatTheyHold)
{
    Orvana* o = createMapped();
    Bytes longer = distinctiveChunk();
    // The 100 extra bytes hold 0xEE, a pattern that would be visible if they were read into the
    // record.
    longer.resize(kProgrammeBytes + 100, 0xEE);
    o->setChunk(longer.data(), static_cast<VstInt32>(longer.size()));
    EXPECT_EQ(chunkOf(o), Bytes(longer.begin(), longer.begin() + kProgrammeBytes));

    // Nothing given: the defaults, nothing read from the pointer.
    o->setChunk(nullptr, 0);
    ParamProgramme defaults = *o->getCurrentProgramme();
    defaults.setToDefaultV1();
    EXPECT_EQ(std::memcmp(o->getCurrentProgramme()->sem, defaults.sem, sizeof(defaults.sem)), 0);
    // A negative size counts as nothing given, even with a valid pointer. The record holds
    // defaults at this point, so any byte read from the distinctive chunk would show.
    o->setChunk(longer.data(), -5);
    EXPECT_EQ(std::memcmp(o->getCurrentProgramme()->sem, defaults.sem, sizeof(defaults.sem)), 0);
}

// ---- Byte order --------------------------------------------------------------

struct ByteOrderCase {
    // Printed with a failure to tell the cases apart.
    const char* what;
    // Test words to set, as written by the chunk's machine (before any reversal).
    std::vector<std::pair<int, float>> words;
    bool writtenSwapped;  // the chunk is the other byte order's
    // Separate from writtenSwapped because detection can miss: a swapped chunk with no deciding
    // word is kept as it is, and a native one whose value only makes sense reversed is turned
    // round.
    bool expectRepair;    // the restore reverses the float words
};

// A word decides when just one of its two readings lies in 0..1. For 0.8 the reversed reading is
// about -4.3e8, so the word is native; 0.5 reversed is about 8.8e-44, so both readings fit and the
// next test word is asked.
TEST_F(Chunk, TheFirstTestWordThatDecidesSettlesTheByteOrder)
{
    // A NaN that stays NaN when reversed (a quiet NaN's reversal is tiny and inside).
    const float nan = floatOfBits(0xFFFFFFFFu);
    // 0.5 reads as a tiny positive number when reversed, so it never decides;
    // 0.37725 reversed reads about -1.26e25.
    const ByteOrderCase cases[] = {
        {"swapped, decided by slot 0 word 20", {{1251, 0.5f}, {1336, 0.5f}, {20, 0.37725f}}, true, true},
        {"swapped, decided by the general level", {{1251, 0.8f}}, true, true},
        {"native values inside 0..1 stay", {{1251, 0.8f}, {1336, 0.37725f}}, false, false},
        {"swapped, no word decides: taken as it is", {}, true, false},
        {"native, first deciding word outside 0..1 with its reversal inside: swapped",
         {{1251, 0.5f}, {1336, reversedReading(0.37725f)}},
         false,
         true},
        {"NaN counts as outside", {{1251, nan}, {1336, 0.37725f}}, false, false},
    };
    Orvana* o = createMapped();
    for (const ByteOrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the words a case sets may decide: every other test word 0.
        Bytes original = distinctiveChunk();
        // Zero reads as zero in both orders and so cannot decide. Left in place, the distinctive
        // slot values would settle the order before the words under test.
        for (int w : {1251, 1336, 20, 21, 22, 23, 26, 27, 28, 29, 59, 60, 61, 62, 65, 66, 67, 68})
            setWord(original, w, 0.0f);
        for (const auto& [word, value] : c.words)
            setWord(original, word, value);
        // Its four bytes all differ, so a wrong reversal would read 0x04030201.
        std::uint32_t mapWord = 0x01020304;
        std::memcpy(original.data() + 4 * kWordControlMapId, &mapWord, 4);
        Bytes given = c.writtenSwapped ? otherByteOrder(original) : original;

        o->setChunk(given.data(), static_cast<VstInt32>(given.size()));
        // Read straight from the record, because getChunk may replace the map word with the active
        // configuration's id.
        const Bytes restored = bytesOf(*o->getCurrentProgramme());
        // Stated relative to the bytes given: a repaired swapped chunk equals the original again,
        // while a native chunk mistaken for a swapped one ends up reversed.
        const Bytes expected = c.expectRepair ? otherByteOrder(given) : given;
        EXPECT_EQ(std::memcmp(restored.data(), expected.data(), kProgrammeBytes), 0);
        // Names and the map word are never reversed.
        EXPECT_STREQ(o->getCurrentProgramme()->pathName, "Strings/Solo/Warm");
        EXPECT_STREQ(o->getCurrentProgramme()->programmeName, "Warm pad");
        EXPECT_EQ(bitsOf(restored, kWordControlMapId), mapWord);
    }
}

// ---- Path name ------------------------------------------------------------------

TEST_F(Chunk, ThePathNameGivesTheEditedAndSelectedNames)
{
    struct Case {
        std::string path;
        const char* bank;
        const char* subBank;
        const char* preset;
    };
    // The first two slashes split the path and the rest, further slashes included, is the preset:
    // "a/b/c/d" gives "c/d". Missing parts become empty. Long names are cut, the bank here to 23
    // characters.
    const Case cases[] = {
        {"Strings/Solo/Warm", "Strings", "Solo", "Warm"},
        {"Strings", "Strings", "", ""},
        {"Strings/Solo", "Strings", "Solo", ""},
        {"a/b/c/d", "a", "b", "c/d"},
        {"", "", "", ""},
        {"/x/", "", "x", ""},
        {"A bank name of thirty characters/Sub/Preset", "A bank name of thirty c", "Sub", "Preset"},
        // A field without its zero: read no further than its 98 bytes.
        {"B/S/" + std::string(200, 'p'), "B", "S", "ppppppppppppppppppppppp"},
    };
    // One instance serves all cases, so a name that a case leaves empty must also erase the one
    // from the case before.
    Orvana* o = createMapped();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Bytes chunk = distinctiveChunk();
        setPath(chunk, c.path);
        o->setChunk(chunk.data(), static_cast<VstInt32>(chunk.size()));
        EXPECT_EQ(Access::editBank(*o), c.bank);
        EXPECT_EQ(Access::editSubBank(*o), c.subBank);
        EXPECT_EQ(Access::editPreset(*o), c.preset);
        EXPECT_EQ(Access::selBank(*o), c.bank);
        EXPECT_EQ(Access::selSubBank(*o), c.subBank);
        EXPECT_EQ(Access::selPreset(*o), c.preset);
    }
}

// ---- Re-send and selection -------------------------------------------------------

TEST_F(Chunk, APendingLoadRequestDoesNotReplaceTheRestoredSong)
{
    Orvana* o = createMapped();
    // A request left standing would make the selection values in the chunk load a library preset
    // over the song.
    OrvanaTestAccess::loadRequest(*o) = 1;  // left by a program change

    Bytes chunk = distinctiveChunk();
    o->setChunk(chunk.data(), static_cast<VstInt32>(chunk.size()));
    EXPECT_STREQ(o->getCurrentProgramme()->pathName, "Strings/Solo/Warm") << "no preset was loaded over it";
    EXPECT_STREQ(o->getCurrentProgramme()->programmeName, "Warm pad");
    // The restore uses the request up, so a later selection change does not load anything either.
    EXPECT_EQ(OrvanaTestAccess::loadRequest(*o), 0);
}

TEST_F(Chunk, TheRestoredSelectionValuesMoveTheSelection)
{
    // Two banks, each with ten sub-banks of ten presets, set up before the instance is created.
    useLibrary({std::vector<int>(10, 10), std::vector<int>(10, 10)});
    Orvana* o = createMapped();
    // Three banks: the two of the library and the "All" entry.
    OrvanaTestAccess::setCounts(*o, 3, 10, 10);
    Bytes chunk = distinctiveChunk();
    // The index is the ratio times the count, rounded: 1/3 of 3 is bank 1, 0.2 of 10 is sub-bank
    // 2, and 0.7 of 10 is preset 7.
    setWord(chunk, kWordSelection + 0, 1.0f / 3.0f);
    setWord(chunk, kWordSelection + 1, 0.2f);
    setWord(chunk, kWordSelection + 2, 0.7f);
    o->setChunk(chunk.data(), static_cast<VstInt32>(chunk.size()));
    EXPECT_EQ(OrvanaTestAccess::selectedBank(*o), 1);
    EXPECT_EQ(OrvanaTestAccess::selectedSubBank(*o), 2);
    EXPECT_EQ(OrvanaTestAccess::selectedPreset(*o), 7);
}

TEST_F(Chunk, SetProgramOutsideTheOneProgramChangesNothing)
{
    Orvana* o = createMapped();
    for (VstInt32 index : {1, -1, 1000}) {
        o->setProgram(index);
        EXPECT_TRUE(host.automated.empty()) << index;
        EXPECT_TRUE(engine->calls.empty()) << index;
        EXPECT_EQ(o->getProgram(), 0);
    }
    // The counter-check: the valid index does re-send every host parameter, so the silence above
    // is not due to a recorder that hears nothing.
    o->setProgram(0);
    EXPECT_EQ(host.automated.size(), static_cast<std::size_t>(kNumHostParams));
}

TEST_F(Chunk, CopyProgramAcceptsOnlyTheProgramsHeld)
{
    Orvana* o = createMapped();
    const Bytes before = bytesOf(*o->getCurrentProgramme());
    // Copying the only program onto itself succeeds and, as the last check shows, alters no byte.
    EXPECT_TRUE(o->copyProgram(0));
    EXPECT_FALSE(o->copyProgram(1));
    EXPECT_FALSE(o->copyProgram(-1));
    EXPECT_EQ(bytesOf(*o->getCurrentProgramme()), before);
}

// ---- Voice clipboard -----------------------------------------------------------------

TEST_F(Chunk, ACopiedSlotPastesOverAnotherAndIsReSentWithoutTheHost)
{
    Orvana* o = createMapped();
    ParamProgramme& p = *o->getCurrentProgramme();
    // Words below kSemModuls get rising values, the others keep theirs. They are written directly
    // into the record, so no notice or command is caused by the preparation.
    for (int n = 0; n < kSemWords; ++n)
        *p.sem[3].word(n) = n < kSemModuls ? 0.003f * static_cast<float>(n) : *p.sem[3].word(n);
    // An independent copy taken before the paste, so the check does not rest on slot 3 staying
    // intact.
    const Bytes slot3(reinterpret_cast<const std::uint8_t*>(&p.sem[3]),
                      reinterpret_cast<const std::uint8_t*>(&p.sem[3]) + sizeof(ParamSem));
    EXPECT_EQ(o->IsPasteSemAvailable(), 0);

    o->CopySem(3);
    EXPECT_EQ(o->IsPasteSemAvailable(), 1);
    // Leaves only the notices that the paste itself causes.
    editor->notices.clear();
    o->PasteSem(5);

    EXPECT_EQ(std::memcmp(&p.sem[5], slot3.data(), sizeof(ParamSem)), 0);
    EXPECT_TRUE(host.automated.empty());
    // Every voice-slot value goes out again, the globals do not.
    EXPECT_TRUE(editor->noticed(hostSlotId(5, 0)));
    EXPECT_TRUE(editor->noticed(internalSlotId(5, kIntSynchro)));
    EXPECT_FALSE(editor->noticed(kIdGeneralLevel));
    // Pasting does not empty the clipboard; the same slot can be pasted again.
    EXPECT_EQ(o->IsPasteSemAvailable(), 1);
}

TEST_F(Chunk, SlotsOutsideTheEightLeaveProgrammeAndClipboardAlone)
{
    Orvana* o = createMapped();
    ParamProgramme& p = *o->getCurrentProgramme();
    // Before any copy, a paste has nothing to give.
    const Bytes untouched = bytesOf(p);
    // Must leave even slot 2 alone, though the index itself is valid.
    o->PasteSem(2);
    EXPECT_EQ(bytesOf(p), untouched);

    // A marker value that later tells whether the clipboard still holds slot 1.
    p.sem[1].channel[0][kChNoise] = 0.9f;
    o->CopySem(1);
    const Bytes before = bytesOf(p);
    o->CopySem(-1);
    // 8 is the first index past the slots. A rejected copy must keep the earlier clipboard content
    // and not clear it.
    o->CopySem(8);
    o->PasteSem(8);
    o->PasteSem(-1);
    EXPECT_EQ(bytesOf(p), before);
    EXPECT_EQ(Access::clipboard(*o).channel[0][kChNoise], 0.9f);
}

}  // namespace
}  // namespace orvana::test
