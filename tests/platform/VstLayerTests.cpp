// The VST 2.4 layer seen from the host's side: the AEffect bytes, the routing of
// dispatcher opcodes to the virtual calls, the editor routes, the host-vendor
// probe and the host-callback helpers.

#include "platform/AudioEffectX.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// ---- A recording host callback -------------------------------------------------

struct RecordedHostCall {
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    float opt;
    // Filled for audioMasterCanDo alone and empty for the other opcodes, so a test can compare
    // this field on any call it recorded.
    std::string text;
};

// The callback type carries no user pointer, so what the host remembers and how it answers live
// here and are reached through gHost. A test changes these fields between calls to play a
// different host.
struct HostDouble {
    std::vector<RecordedHostCall> calls;
    std::string vendor = "Some Host";
    // When false the host still answers 1 to a string query but leaves the buffer untouched, which
    // separates trusting the answer from reading the text.
    bool writeVendor = true;
    VstIntPtr answer = 1;  // to every opcode but the version
    VstTimeInfo time{};
};
// Null outside a ScopedHost's lifetime. The callback then answers 0 and records nothing.
HostDouble* gHost = nullptr;

// The call is recorded before it is answered, so calls keeps the order in which the layer asked.
// The text is copied into the record, because the pointer belongs to the caller and may be gone by
// the time a test looks.
VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    if (gHost == nullptr)
        return 0;
    RecordedHostCall call{opcode, index, value, opt, {}};
    if (opcode == audioMasterCanDo && ptr != nullptr)
        call.text = static_cast<const char*>(ptr);
    gHost->calls.push_back(call);
    // Vendor and product queries both get the vendor string, so a test of either sets the same
    // field. The copy takes the full text plus its terminator: 200 characters put 201 bytes in the
    // caller's buffer.
    if ((opcode == audioMasterGetVendorString || opcode == audioMasterGetProductString) && ptr != nullptr &&
        gHost->writeVendor)
        std::strcpy(static_cast<char*>(ptr), gHost->vendor.c_str());
    // Kept apart from the answer field, so a host set to refuse with 0 still reports a VST
    // version.
    if (opcode == audioMasterVersion)
        return kVstVersion;
    // The time record's address travels back as an integer. A configured answer of 0 becomes a
    // null pointer, and any other value yields the same address.
    if (opcode == audioMasterGetTime)
        return gHost->answer != 0 ? reinterpret_cast<VstIntPtr>(&gHost->time) : 0;
    return gHost->answer;
}

// Must exist before an effect is constructed, since the constructor already asks the host for its
// vendor. It does not nest: the destructor sets gHost to null and does not restore an earlier
// host.
struct ScopedHost {
    HostDouble host;
    ScopedHost() { gHost = &host; }
    ~ScopedHost() { gHost = nullptr; }
};

// ---- A recording plug-in and editor --------------------------------------------

std::vector<std::string> gLog;
// Both counters move only in constructors and destructors, and SetUp does not reset them. A test
// that leaves an effect unclosed would therefore upset the exact counts expected by a later test
// in the same process.
int gEffectsAlive = 0;
int gEditorsAlive = 0;

void log(std::string entry)
{
    gLog.push_back(std::move(entry));
}
// Gives log entries a short, stable form. std::to_string writes six decimals, so 48000 starts as
// "48000.000000", loses its trailing zeros to become "48000." and then the point. The zeros before
// the point survive because the point stops the search. 0.25 goes from "0.250000" to "0.25".
std::string num(double v)
{
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

// Logs each overridden call, and gives the two mouse methods different results, 7 and 9, so the
// dispatcher's return value also shows which route was taken.
class RecordingEditor : public AEffEditor {
public:
    explicit RecordingEditor(AudioEffect* effect) : AEffEditor(effect) { ++gEditorsAlive; }
    ~RecordingEditor() override { --gEditorsAlive; }
    bool getRect(ERect** r) override
    {
        // The caller receives a pointer to this object's own member, which stays valid no longer
        // than the editor does.
        log("getRect");
        *r = &rect;
        return true;
    }
    bool open(void* window) override
    {
        // The window handle is logged in decimal: 0x2a00007 appears as 44040199.
        log("open(" + std::to_string(reinterpret_cast<VstIntPtr>(window)) + ")");
        return true;
    }
    void close() override { log("close"); }
    void idle() override { log("idle"); }
    VstInt32 mouse(VstInt32 x, VstInt32 y) override
    {
        log("mouse(" + std::to_string(x) + "," + std::to_string(y) + ")");
        return 7;
    }
    VstInt32 mouseWithButtons(VstInt32 x, VstInt32 y, VstInt32 buttons) override
    {
        log("mouseWithButtons(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(buttons) + ")");
        return 9;
    }
    bool onKeyDown(VstKeyCode& key) override
    {
        log("keyDown(" + std::to_string(key.character) + "," + std::to_string(key.virt) + "," +
            std::to_string(key.modifier) + ")");
        return true;
    }
    // The order is top, left, bottom, right, which makes the editor 640 wide and 480 high.
    ERect rect{0, 0, 480, 640};
};

// Overrides log and return fixed values without storing anything or calling the base class. That
// is why effGetProgram still answers 0 in the routing table after program 1 was selected.
class RecordingEffect : public AudioEffectX {
public:
    explicit RecordingEffect(audioMasterCallback host, VstInt32 programs = 2, VstInt32 params = 10)
        : AudioEffectX(host, programs, params)
    {
        ++gEffectsAlive;
    }
    ~RecordingEffect() override { --gEffectsAlive; }

    void open() override { log("open"); }
    void close() override { log("close"); }
    void suspend() override { log("suspend"); }
    void resume() override { log("resume"); }
    void setParameter(VstInt32 i, float v) override { log("setParameter(" + std::to_string(i) + "," + num(v) + ")"); }
    // Answers 0.5 whatever was set before, so reading 0.5 after setting 0.25 shows that the value
    // came through this override.
    float getParameter(VstInt32 i) override
    {
        log("getParameter(" + std::to_string(i) + ")");
        return 0.5f;
    }
    void setSampleRate(float rate) override { log("setSampleRate(" + num(rate) + ")"); }
    void setBlockSize(VstInt32 size) override { log("setBlockSize(" + std::to_string(size) + ")"); }
    void processReplacing(float**, float**, VstInt32 frames) override
    {
        log("processReplacing(" + std::to_string(frames) + ")");
    }
    void process(float**, float**, VstInt32 frames) override { log("process(" + std::to_string(frames) + ")"); }
    void setProgram(VstInt32 p) override { log("setProgram(" + std::to_string(p) + ")"); }
    void setProgramName(char* name) override { log(std::string("setProgramName(") + name + ")"); }
    void getProgramName(char* name) override
    {
        log("getProgramName");
        std::strcpy(name, "Init");
    }
    void getParameterLabel(VstInt32 i, char* t) override
    {
        log("getParameterLabel(" + std::to_string(i) + ")");
        *t = 0;
    }
    void getParameterDisplay(VstInt32 i, char* t) override
    {
        log("getParameterDisplay(" + std::to_string(i) + ")");
        *t = 0;
    }
    void getParameterName(VstInt32 i, char* t) override
    {
        log("getParameterName(" + std::to_string(i) + ")");
        *t = 0;
    }
    // Hands out the address of the member itself, with no copy, and returns its size of 4 bytes.
    // The routing test compares that address, so returning a temporary buffer here would break it.
    VstInt32 getChunk(void** data, bool isPreset) override
    {
        log(std::string("getChunk(") + (isPreset ? "program" : "bank") + ")");
        *data = chunk;
        return sizeof(chunk);
    }
    VstInt32 setChunk(void*, VstInt32 size, bool isPreset) override
    {
        log("setChunk(" + std::to_string(size) + "," + (isPreset ? "program" : "bank") + ")");
        return 1;
    }
    // Not logged; its trace is the dispatcher's integer answer. A level of 0.5 against a full
    // scale of 32767 gives 16383.5, which is cut to 16383.
    float getVu() override { return 0.5f; }
    VstInt32 processEvents(VstEvents* events) override
    {
        log("processEvents(" + std::to_string(events->numEvents) + ")");
        return 1;
    }
    // The split at 5 lets the routing table see both answers: parameter 3 gives 1 and parameter 7
    // gives 0.
    bool canParameterBeAutomated(VstInt32 i) override
    {
        log("canParameterBeAutomated(" + std::to_string(i) + ")");
        return i < 5;
    }
    // The opcode's value arrives as category and its index as index. Dispatching index 0 with
    // value -1 is therefore logged as (-1,0), which would expose swapped arguments.
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override
    {
        log("getProgramNameIndexed(" + std::to_string(category) + "," + std::to_string(index) + ")");
        std::strcpy(text, "Init");
        return index == 0;
    }
    // Says yes for outputs 0 and 1 without filling the record, so the tests on this route check
    // the index and the answer but no pin contents.
    bool getOutputProperties(VstInt32 index, VstPinProperties* p) override
    {
        log("getOutputProperties(" + std::to_string(index) + ")");
        return index < 2;
    }
    bool getEffectName(char* t) override
    {
        log("getEffectName");
        std::strcpy(t, "Rec");
        return true;
    }
    bool getVendorString(char* t) override
    {
        log("getVendorString");
        std::strcpy(t, "Rec");
        return true;
    }
    bool getProductString(char* t) override
    {
        log("getProductString");
        std::strcpy(t, "Rec");
        return true;
    }
    VstInt32 getVendorVersion() override { return 2500; }
    // In VST, 1 means yes and -1 a definite no, while 0 would mean "don't know".
    VstInt32 canDo(char* text) override
    {
        log(std::string("canDo(") + text + ")");
        return std::strcmp(text, "receiveVstEvents") == 0 ? 1 : -1;
    }
    VstInt32 getMidiProgramName(VstInt32 channel, MidiProgramName*) override
    {
        log("getMidiProgramName(" + std::to_string(channel) + ")");
        return -1;
    }

    // Public so that tests can compare its address with what effGetChunk returned. The using
    // declarations after it make the two base-class members reachable from the tests in the same
    // way.
    char chunk[4] = {1, 2, 3, 4};
    using AudioEffect::cEffect;
    using AudioEffect::editor;
};

// GoogleTest builds a new fixture for each test, so the host double starts with its default
// answers and no calls. The log is a global and has to be cleared by hand.
class VstLayer : public ::testing::Test {
protected:
    void SetUp() override { gLog.clear(); }
    // Lives from before the test body until after it. An effect has to be closed inside the body
    // while the host is still in place.
    ScopedHost scope;
};

// ---- The AEffect record --------------------------------------------------------

TEST_F(VstLayer, AEffectFieldsSitAtTheOffsetsHostsRead)
{
    // Owned by a plain pointer because effClose deletes the instance. A smart pointer or a delete
    // here would free it twice.
    auto* fx = new RecordingEffect(hostCallback, 3, 17);
    fx->setNumInputs(0);
    fx->setNumOutputs(10);
    // The first character lands in the highest byte: O, V, M and 2 are 4F, 56, 4D and 32, hence
    // the expected 0x4F564D32.
    fx->setUniqueID(vstFourCharCode('O', 'V', 'M', '2'));
    fx->setInitialDelay(220);
    // These three calls build the expected flags word: 0x10 for replacing, 0x20 for chunks and
    // 0x100 for a synth add up to 0x130. No editor is attached, so the lowest bit stays clear.
    fx->canProcessReplacing();
    fx->programsAreChunks();
    fx->isSynth();
    fx->cEffect.version = 2500;
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(fx->getAeffect());
    // Copying bytes reads the field at its numeric offset without going through the struct
    // declaration, so a moved or resized member shows up as a wrong value.
    auto int32At = [raw](std::size_t offset) {
        VstInt32 v;
        std::memcpy(&v, raw + offset, sizeof(v));
        return v;
    };
    struct Field {
        const char* name;
        std::size_t offset;
        VstInt32 expected;
    };
    // The offsets are those of a 64-bit build. The 4-byte magic is padded to 8, four 8-byte
    // function pointers take 8 to 39, and numPrograms follows at 40. Two reserved pointer-sized
    // slots after flags push initialDelay to 80. Adding a field or changing a type in the record
    // shifts everything behind it.
    const Field fields[] = {
        {"magic", 0, 0x56737450},  {"numPrograms", 40, 3},        {"numParams", 44, 17},
        {"numInputs", 48, 0},      {"numOutputs", 52, 10},        {"flags", 56, 0x130},
        {"initialDelay", 80, 220}, {"uniqueID", 112, 0x4F564D32}, {"version", 116, 2500},
    };
    for (const Field& f : fields)
        EXPECT_EQ(int32At(f.offset), f.expected) << f.name;

    void* object;
    // The record stores the address as the AudioEffect base, so the comparison is made on that
    // type and not on the derived class.
    std::memcpy(&object, raw + 96, sizeof(object));
    EXPECT_EQ(object, static_cast<AudioEffect*>(fx));

    // The function slots, called the way a host calls them: through the raw offsets.
    AEffect* e = fx->getAeffect();
    AEffectDispatcherProc dispatch;
    AEffectSetParameterProc setParam;
    AEffectGetParameterProc getParam;
    AEffectProcessProc process, replacing;
    std::memcpy(&dispatch, raw + 8, sizeof(dispatch));
    std::memcpy(&process, raw + 16, sizeof(process));
    std::memcpy(&setParam, raw + 24, sizeof(setParam));
    std::memcpy(&getParam, raw + 32, sizeof(getParam));
    // This slot comes after version, far from the older process at 16. The different frame counts,
    // 32 and 64, show that the two are not exchanged.
    std::memcpy(&replacing, raw + 120, sizeof(replacing));
    EXPECT_EQ(dispatch(e, effGetVstVersion, 0, 0, nullptr, 0.0f), 2400);
    setParam(e, 4, 0.25f);
    EXPECT_EQ(getParam(e, 4), 0.5f);
    process(e, nullptr, nullptr, 32);
    replacing(e, nullptr, nullptr, 64);
    EXPECT_EQ(gLog, (std::vector<std::string>{"setParameter(4,0.25)", "getParameter(4)", "process(32)",
                                              "processReplacing(64)"}));
    // Comes last because it destroys the effect together with the AEffect inside it, leaving fx, e
    // and raw dangling.
    dispatch(e, effClose, 0, 0, nullptr, 0.0f);
}

// ---- Dispatcher routing --------------------------------------------------------

TEST_F(VstLayer, DispatcherOpcodesReachTheirVirtualCalls)
{
    // The table names the kind of argument instead of holding a pointer, because the buffers are
    // created anew for each case inside the loop.
    enum class Ptr { none, buffer, text, events };
    struct Case {
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
        Ptr ptr;
        float opt;
        // The complete log the call must leave. An empty list means that no logging override may
        // run, which is how rejected arguments are checked.
        std::vector<std::string> log;
        VstIntPtr result;
    };
    // All rows run in order on one effect with 2 programs and no editor, so a row may depend on
    // that state. Programs 0 and 1 exist, which makes 2 the first index to be refused.
    const Case cases[] = {
        {effOpen, 0, 0, Ptr::none, 0, {"open"}, 0},
        {effSetProgram, 0, 1, Ptr::none, 0, {"setProgram(1)"}, 0},
        {effSetProgram, 0, 2, Ptr::none, 0, {}, 0},  // only existing programs
        {effSetProgram, 0, -1, Ptr::none, 0, {}, 0},
        {effGetProgram, 0, 0, Ptr::none, 0, {}, 0},
        {effSetProgramName, 0, 0, Ptr::text, 0, {"setProgramName(receiveVstEvents)"}, 0},
        {effGetProgramName, 0, 0, Ptr::buffer, 0, {"getProgramName"}, 0},
        {effGetParamLabel, 3, 0, Ptr::buffer, 0, {"getParameterLabel(3)"}, 0},
        {effGetParamDisplay, 4, 0, Ptr::buffer, 0, {"getParameterDisplay(4)"}, 0},
        {effGetParamName, 5, 0, Ptr::buffer, 0, {"getParameterName(5)"}, 0},
        {effGetVu, 0, 0, Ptr::none, 0, {}, 16383},
        {effSetSampleRate, 0, 0, Ptr::none, 48000.0f, {"setSampleRate(48000)"}, 0},
        {effSetBlockSize, 0, 512, Ptr::none, 0, {"setBlockSize(512)"}, 0},
        {effMainsChanged, 0, 1, Ptr::none, 0, {"resume"}, 0},
        {effMainsChanged, 0, 0, Ptr::none, 0, {"suspend"}, 0},
        {effIdentify, 0, 0, Ptr::none, 0, {}, kEffectIdentify},
        {effGetChunk, 0, 0, Ptr::buffer, 0, {"getChunk(bank)"}, 4},
        {effGetChunk, 1, 0, Ptr::buffer, 0, {"getChunk(program)"}, 4},
        {effSetChunk, 1, 4, Ptr::buffer, 0, {"setChunk(4,program)"}, 1},
        {effSetChunk, 0, -4, Ptr::buffer, 0, {}, 0},  // a nonsense size never reaches the plug-in
        {effSetChunk, 0, 0, Ptr::buffer, 0, {}, 0},   // nor does an empty chunk
        {effSetChunk, 1, 4, Ptr::none, 0, {}, 0},     // nor a missing one
        {effProcessEvents, 0, 0, Ptr::events, 0, {"processEvents(2)"}, 1},
        {effCanBeAutomated, 3, 0, Ptr::none, 0, {"canParameterBeAutomated(3)"}, 1},
        {effCanBeAutomated, 7, 0, Ptr::none, 0, {"canParameterBeAutomated(7)"}, 0},
        {effGetProgramNameIndexed, 0, -1, Ptr::buffer, 0, {"getProgramNameIndexed(-1,0)"}, 1},
        {effGetProgramNameIndexed, 1, 0, Ptr::buffer, 0, {"getProgramNameIndexed(0,1)"}, 0},
        {effGetOutputProperties, 1, 0, Ptr::buffer, 0, {"getOutputProperties(1)"}, 1},
        {effGetOutputProperties, 2, 0, Ptr::buffer, 0, {"getOutputProperties(2)"}, 0},
        {effGetOutputProperties, 0, 0, Ptr::none, 0, {}, 0},  // no record to fill
        {effGetInputProperties, 0, 0, Ptr::buffer, 0, {}, 0},
        {effGetPlugCategory, 0, 0, Ptr::none, 0, {}, kPlugCategSynth},
        {effGetEffectName, 0, 0, Ptr::buffer, 0, {"getEffectName"}, 1},
        {effGetVendorString, 0, 0, Ptr::buffer, 0, {"getVendorString"}, 1},
        {effGetProductString, 0, 0, Ptr::buffer, 0, {"getProductString"}, 1},
        {effGetVendorVersion, 0, 0, Ptr::none, 0, {}, 2500},
        {effCanDo, 0, 0, Ptr::text, 0, {"canDo(receiveVstEvents)"}, 1},
        {effGetVstVersion, 0, 0, Ptr::none, 0, {}, 2400},
        {effGetMidiProgramName, 3, 0, Ptr::buffer, 0, {"getMidiProgramName(3)"}, -1},
        {effGetCurrentMidiProgram, 0, 0, Ptr::buffer, 0, {}, -1},
        {effGetTailSize, 0, 0, Ptr::none, 0, {}, 0},
        {effEditOpen, 0, 0, Ptr::buffer, 0, {}, 0},  // no editor: nothing to open
        {effEditMouse, 1, 2, Ptr::none, 0, {}, 0},
        {effGetNumMidiOutputChannels + 1, 0, 0, Ptr::none, 0, {}, 0},
        {-1, 0, 0, Ptr::none, 0, {}, 0},
    };

    RecordingEffect* fx = new RecordingEffect(hostCallback);
    // Needed for the effGetPlugCategory row, which expects the synth category.
    fx->isSynth();
    AEffect* e = fx->getAeffect();
    for (const Case& c : cases) {
        SCOPED_TRACE("opcode " + std::to_string(c.opcode) + " index " + std::to_string(c.index));
        gLog.clear();
        // Aligned to 8 because effGetChunk stores a pointer in it, and zeroed for each case so
        // that nothing carries over from the one before.
        alignas(8) char buffer[512] = {};
        char text[] = "receiveVstEvents";
        VstMidiEvent midi[2] = {};
        VstEvents events{};
        events.numEvents = 2;
        // A VstMidiEvent begins with the same fields as VstEvent, so the list can hold it through
        // the generic pointer type, as hosts do.
        events.events[0] = reinterpret_cast<VstEvent*>(&midi[0]);
        events.events[1] = reinterpret_cast<VstEvent*>(&midi[1]);
        void* ptr = c.ptr == Ptr::buffer   ? static_cast<void*>(buffer)
                    : c.ptr == Ptr::text   ? static_cast<void*>(text)
                    : c.ptr == Ptr::events ? static_cast<void*>(&events)
                                           : nullptr;
        EXPECT_EQ(e->dispatcher(e, c.opcode, c.index, c.value, ptr, c.opt), c.result);
        EXPECT_EQ(gLog, c.log);
        // For this opcode the buffer holds a pointer written by the plug-in. It must be the
        // address of the effect's own chunk, not of a copy.
        if (c.opcode == effGetChunk) {
            EXPECT_EQ(*reinterpret_cast<void**>(buffer), fx->chunk);
        }
    }
    gLog.clear();
    // The answer 1 arrives after the instance is gone, so the dispatcher cannot take it from the
    // object once close() has run and the delete is done.
    EXPECT_EQ(e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(gLog, (std::vector<std::string>{"close"}));
}

TEST_F(VstLayer, CloseDeletesTheInstanceAndItsEditor)
{
    auto* fx = new RecordingEffect(hostCallback);
    // The effect takes ownership of the editor: nothing here deletes it, yet the count of living
    // editors must be 0 after effClose. Attaching it also raises the has-editor flag checked
    // below.
    fx->setEditor(new RecordingEditor(fx));
    EXPECT_EQ(gEffectsAlive, 1);
    EXPECT_EQ(gEditorsAlive, 1);
    EXPECT_NE(fx->getAeffect()->flags & effFlagsHasEditor, 0);
    AEffect* e = fx->getAeffect();
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(gEffectsAlive, 0);
    EXPECT_EQ(gEditorsAlive, 0);
}

// ---- Editor routes and the host-vendor probe -------------------------------------

TEST_F(VstLayer, EditorOpcodesReachTheEditor)
{
    auto* fx = new RecordingEffect(hostCallback);
    fx->setEditor(new RecordingEditor(fx));
    AEffect* e = fx->getAeffect();
    ERect* rect = nullptr;
    // The argument is the address of a pointer, which the editor redirects to its own rectangle.
    EXPECT_EQ(e->dispatcher(e, effEditGetRect, 0, 0, &rect, 0.0f), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 640);
    EXPECT_EQ(e->dispatcher(e, effEditOpen, 0, 0, reinterpret_cast<void*>(VstIntPtr{0x2a00007}), 0.0f), 1);
    e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);
    // A key event is spread over three arguments: the character in index (97 for 'a'), the virtual
    // key in value (11) and the modifier as a float in opt (5.0 becomes 5).
    EXPECT_EQ(e->dispatcher(e, effEditKeyDown, 'a', 11, nullptr, 5.0f), 1);
    e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f);
    // Compared before effClose because the effect logs "close" as well. At this point the entry
    // can come only from the editor.
    EXPECT_EQ(gLog, (std::vector<std::string>{"getRect", "open(44040199)", "idle", "keyDown(97,11,5)", "close"}));
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
}

// The modifier arrives as a float from any host: one that is no flag byte
// reaches the editor as "no modifier" (the sanitizer build traps an unchecked
// conversion of the others).
TEST_F(VstLayer, KeyModifiersThatAreNoFlagByteReachTheEditorAsNone)
{
    auto* fx = new RecordingEffect(hostCallback);
    fx->setEditor(new RecordingEditor(fx));
    AEffect* e = fx->getAeffect();
    // 8 is passed on unchanged, while 256 is the first whole number that no longer fits a byte.
    // NaN fails ordinary range comparisons, so a check that merely rejects too small or too large
    // values would let it through.
    const struct {
        float modifier;
        const char* call;
    } cases[] = {
        {8.0f, "keyDown(98,0,8)"},
        {std::numeric_limits<float>::quiet_NaN(), "keyDown(98,0,0)"},
        {std::numeric_limits<float>::infinity(), "keyDown(98,0,0)"},
        {3e9f, "keyDown(98,0,0)"},
        {-1e30f, "keyDown(98,0,0)"},
        {256.0f, "keyDown(98,0,0)"},
    };
    for (const auto& c : cases) {
        gLog.clear();
        e->dispatcher(e, effEditKeyDown, 'b', 0, nullptr, c.modifier);
        EXPECT_EQ(gLog, std::vector<std::string>{c.call}) << c.modifier;
    }
    // The recording editor does not override key-up, so there is no log entry to compare. This
    // call is here to run the conversion with a NaN.
    e->dispatcher(e, effEditKeyUp, 'b', 0, nullptr, std::numeric_limits<float>::quiet_NaN());  // the same path
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
}

TEST_F(VstLayer, HostVendorPicksTheOwnHostFlagsAndTheMouseRoute)
{
    struct Case {
        const char* vendor;
        bool writes;
        bool standalone;
        bool audioUnit;
        const char* mouseCall;
        VstIntPtr mouseResult;
    };
    // The vendor must match exactly: different case, a missing ending or one extra character all
    // fall back to the plain mouse route. In the last row the host answers 1 without writing, so
    // the text in the buffer has to decide, not the answer.
    const Case cases[] = {
        {"MorvaneStandalone", true, true, false, "mouseWithButtons(10,20,3)", 9},
        {"MorvaneAudioUnit", true, false, true, "mouseWithButtons(10,20,3)", 9},
        {"Morvane", true, false, false, "mouse(10,20)", 7},
        {"morvaneaudiounit", true, false, false, "mouse(10,20)", 7},
        {"MorvaneAudioUnit2", true, false, false, "mouse(10,20)", 7},
        {"", true, false, false, "mouse(10,20)", 7},
        {"MorvaneAudioUnit", false, false, false, "mouse(10,20)", 7},  // host leaves the buffer alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vendor) + (c.writes ? "" : " (not written)"));
        // Set before the effect is constructed, because the flags come from the vendor query made
        // during construction.
        scope.host.vendor = c.vendor;
        scope.host.writeVendor = c.writes;
        scope.host.calls.clear();
        auto* fx = new RecordingEffect(hostCallback);
        // With the list just emptied, a count of 1 proves that construction asks the host exactly
        // one question. It is an ASSERT because the next line reads the first element.
        ASSERT_EQ(scope.host.calls.size(), 1u);
        EXPECT_EQ(scope.host.calls[0].opcode, audioMasterGetVendorString);
        EXPECT_EQ(fx->hostIsOwnStandalone, c.standalone);
        EXPECT_EQ(fx->hostIsOwnAudioUnit, c.audioUnit);

        AEffect* e = fx->getAeffect();
        EXPECT_EQ(e->dispatcher(e, effEditMouse, 10, 20, nullptr, 3.0f), 0);  // no editor yet
        fx->setEditor(new RecordingEditor(fx));
        gLog.clear();
        // The buttons travel in opt, so 3.0 arrives as 3 on the route for own hosts. The plain
        // route has no parameter for them and drops them.
        EXPECT_EQ(e->dispatcher(e, effEditMouse, 10, 20, nullptr, 3.0f), c.mouseResult);
        EXPECT_EQ(gLog, (std::vector<std::string>{c.mouseCall}));
        e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    }
}

TEST_F(VstLayer, WorksWithoutAHostCallback)
{
    auto* fx = new RecordingEffect(nullptr);
    EXPECT_FALSE(fx->hostIsOwnStandalone || fx->hostIsOwnAudioUnit);
    // Starts non-empty so the later check can tell that a failed query still leaves an empty
    // string, not old content.
    char text[64] = "x";
    EXPECT_EQ(fx->getMasterVersion(), 0);
    EXPECT_EQ(fx->getTimeInfo(kVstTempoValid), nullptr);
    EXPECT_FALSE(fx->beginEdit(1));
    EXPECT_FALSE(fx->sizeWindow(10, 10));
    EXPECT_FALSE(fx->getHostVendorString(text));
    EXPECT_STREQ(text, "");
    // The parameter is set locally even when there is no host to notify, as the log confirms.
    fx->setParameterAutomated(2, 1.0f);
    fx->wantEvents();
    EXPECT_EQ(gLog, (std::vector<std::string>{"setParameter(2,1)"}));
    AEffect* e = fx->getAeffect();
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
}

// ---- Host-callback helpers -----------------------------------------------------

TEST_F(VstLayer, HostHelpersSendTheirOpcodesAndReportTheAnswer)
{
    struct Case {
        const char* name;
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr value;
        std::string text;
    };
    // Created before the loop so that its vendor query is wiped by the first clear and does not
    // count among the helpers' calls.
    auto* fx = new RecordingEffect(hostCallback);
    char canDoText[] = "sizeWindow";
    for (VstIntPtr answer : {VstIntPtr{1}, VstIntPtr{0}}) {
        scope.host.answer = answer;
        scope.host.calls.clear();
        const bool yes = answer != 0;
        EXPECT_EQ(fx->beginEdit(12), yes);
        EXPECT_EQ(fx->endEdit(12), yes);
        EXPECT_EQ(fx->sizeWindow(1008, 700), yes);
        EXPECT_EQ(fx->updateDisplay(), yes);
        EXPECT_EQ(fx->ioChanged(), yes);
        fx->wantEvents(1);
        EXPECT_EQ(fx->getTimeInfo(kVstTempoValid) != nullptr, yes);
        // This helper passes the host's number through, whereas those above turn it into a yes or
        // no.
        EXPECT_EQ(fx->canHostDo(canDoText), answer);
        // Index 548 lies beyond the effect's 10 parameters and still reaches both plug-in and
        // host, so this helper does no range check.
        fx->setParameterAutomated(548, 0.75f);
        // The rows follow the order of the calls above, since they are matched by position.
        // sizeWindow shows how two numbers are packed: width in index, height in value. A new
        // helper call needs its row at the same place.
        const Case expected[] = {
            {"beginEdit", audioMasterBeginEdit, 12, 0, ""},
            {"endEdit", audioMasterEndEdit, 12, 0, ""},
            {"sizeWindow", audioMasterSizeWindow, 1008, 700, ""},
            {"updateDisplay", audioMasterUpdateDisplay, 0, 0, ""},
            {"ioChanged", audioMasterIOChanged, 0, 0, ""},
            {"wantEvents", audioMasterWantMidi, 0, 1, ""},
            {"getTimeInfo", audioMasterGetTime, 0, kVstTempoValid, ""},
            {"canHostDo", audioMasterCanDo, 0, 0, "sizeWindow"},
            {"setParameterAutomated", audioMasterAutomate, 548, 0, ""},
        };
        ASSERT_EQ(scope.host.calls.size(), std::size(expected));
        for (std::size_t i = 0; i < std::size(expected); ++i) {
            SCOPED_TRACE(expected[i].name);
            EXPECT_EQ(scope.host.calls[i].opcode, expected[i].opcode);
            EXPECT_EQ(scope.host.calls[i].index, expected[i].index);
            EXPECT_EQ(scope.host.calls[i].value, expected[i].value);
            EXPECT_EQ(scope.host.calls[i].text, expected[i].text);
        }
        // The automated value is the last call's float argument. It is checked apart because the
        // table has no column for it.
        EXPECT_EQ(scope.host.calls.back().opt, 0.75f);
    }
    // The plug-in hears of its own automated change before the host does.
    EXPECT_EQ(gLog.back(), "setParameter(548,0.75)");
    AEffect* e = fx->getAeffect();
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
}

TEST_F(VstLayer, HostStringsAreCutToTheirDocumentedLength)
{
    auto* fx = new RecordingEffect(hostCallback);
    scope.host.vendor = std::string(200, 'v');
    // The 16 extra bytes act as a guard zone: filled with '#', they reveal a write beyond the
    // documented length.
    char text[kVstMaxVendorStrLen + 16];
    std::memset(text, '#', sizeof(text));
    EXPECT_TRUE(fx->getHostVendorString(text));
    // The limit includes the terminator. With a limit of 64, 63 characters remain, the zero sits
    // at index 63, and index 64 must still hold '#'.
    EXPECT_EQ(std::string(text), std::string(kVstMaxVendorStrLen - 1, 'v'));
    EXPECT_EQ(text[kVstMaxVendorStrLen], '#');
    scope.host.vendor = "Studio";
    EXPECT_TRUE(fx->getHostProductString(text));
    EXPECT_STREQ(text, "Studio");
    AEffect* e = fx->getAeffect();
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
}

// ---- Text helpers ----------------------------------------------------------------

TEST(VstText, HelpersFormatAndNeverWritePastTheirLimit)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. It gives helpers
        // with different argument lists one common shape.
        void (*format)(char*, VstInt32);
        // Counts characters without the terminator, unlike the host string limit: 123456789 with a
        // limit of 4 gives "1234" and a zero at index 4.
        VstInt32 maxLen;
        const char* expected;
    };
    // The expected texts follow from the units: a gain of 1 is 0 dB, a period of 100 samples at
    // 44100 per second is 441 Hz, and 441 samples at that rate last 10 ms. Silence has no finite
    // decibel value, so it has its own text.
    const Case cases[] = {
        {"unity gain", [](char* t, VstInt32 n) { AudioEffect::dB2string(1.0f, t, n); }, 8, "0.00"},
        {"silence", [](char* t, VstInt32 n) { AudioEffect::dB2string(0.0f, t, n); }, 8, "-oo"},
        {"half", [](char* t, VstInt32 n) { AudioEffect::float2string(0.5f, t, n); }, 8, "0.50"},
        {"long int", [](char* t, VstInt32 n) { AudioEffect::int2string(123456789, t, n); }, 4, "1234"},
        {"100 samples at 44.1 kHz", [](char* t, VstInt32 n) { AudioEffect::Hz2string(100.0f, 44100.0f, t, n); }, 8,
         "441"},
        {"441 samples", [](char* t, VstInt32 n) { AudioEffect::ms2string(441.0f, 44100.0f, t, n); }, 8, "10.00"},
        {"copy cut", [](char* t, VstInt32 n) { vst_strncpy(t, "Oscillator", static_cast<std::size_t>(n)); }, 7,
         "Oscilla"},
        {"append cut",
         [](char* t, VstInt32 n) {
             vst_strncpy(t, "Osc", 7);
             // The limit covers the whole string, not the part being added: 3 characters are
             // already there, so 4 more fit and "illa" completes "Oscilla".
             vst_strncat(t, "illator", static_cast<std::size_t>(n));
         },
         7, "Oscilla"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char text[32];
        std::memset(text, '#', sizeof(text));
        c.format(text, c.maxLen);
        EXPECT_STREQ(text, c.expected);
        // The terminator may sit at maxLen at the latest, so the byte after it must keep its
        // filler.
        EXPECT_EQ(text[c.maxLen + 1], '#');
    }
}

}  // namespace
