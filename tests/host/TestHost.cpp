/*
 * Plays the part of a VST 2 host in tests: it gets an effect from a shared library or from a
 * function in the test itself, drives it through its dispatcher and answers its callbacks. The
 * usual order is load or create, then start, then processBlock or render, and close at the end.
 * Calls from the plug-in arrive at the static callback, which finds the TestHost through the
 * effect's user pointer and passes them to answer, where they are logged and given a reply. The
 * sample position, the processing flag and the editor window are shared between the driving
 * methods and those replies.
 */
#include "host/TestHost.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvana::test {

namespace {

// The host whose plug-in is inside its entry point: calls made before the host
// could mark the AEffect (the vendor probe in a constructor) belong to it.
thread_local TestHost* tLoadingHost = nullptr;

// Truncates to bufferSize - 1 characters and always terminates: a size of 4 turns "abcdef" into
// "abc". The size must be at least 1, since 0 would wrap around in the subtraction.
void vstCopy(char* dst, const std::string& src, std::size_t bufferSize)
{
    const std::size_t n = std::min(src.size(), bufferSize - 1);
    std::memcpy(dst, src.data(), n);
    dst[n] = 0;
}

void copyAnswer(void* ptr, const std::string& text)
{
    if (ptr != nullptr)
        vstCopy(static_cast<char*>(ptr), text, kVstMaxVendorStrLen);
}

}  // namespace

// The channel counts from 0 and goes into the low four bits of the status: channel 2 gives 0x92,
// and 16 wraps to channel 0. Key and velocity are not masked, so callers keep them within 0 to
// 127.
TimedMidi midiNoteOn(int frame, int key, int velocity, int channel)
{
    return TimedMidi{frame, static_cast<unsigned char>(0x90 | (channel & 15)), static_cast<unsigned char>(key),
                     static_cast<unsigned char>(velocity)};
}

TimedMidi midiNoteOff(int frame, int key, int channel)
{
    return TimedMidi{frame, static_cast<unsigned char>(0x80 | (channel & 15)), static_cast<unsigned char>(key), 0};
}

TestHost::TestHost(HostSettings settings) : settings_(std::move(settings))
{
    // Room for the calls of a long render, so that logging a call the plug-in
    // makes from its audio thread (the time info) takes nothing from the heap
    // the audio-thread tests watch.
    calls_.reserve(16384);
}

// The editor window belongs to the display connection, so close() has to destroy it before the
// connection goes.
TestHost::~TestHost()
{
    close();
    if (display_ != nullptr)
        ::XCloseDisplay(static_cast<Display*>(display_));
}

// The old plug-in is closed before the log is cleared, so its shutdown calls don't show up among
// those of the new one. If the entry point is missing or refuses, module_ stays open until the
// next close().
bool TestHost::load(const std::string& modulePath, const std::string& entryName)
{
    close();
    error_.clear();
    clearCalls();
    // RTLD_NOW makes an unresolved symbol fail here, with a message, instead of in the middle of a
    // later call. RTLD_LOCAL keeps the plug-in's symbols from being used to resolve other modules.
    module_ = ::dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module_ == nullptr) {
        const char* why = ::dlerror();
        error_ = "cannot load " + modulePath + ": " + (why != nullptr ? why : "unknown error");
        return false;
    }
    auto entry = reinterpret_cast<EntryProc>(::dlsym(module_, entryName.c_str()));
    if (entry == nullptr) {
        error_ = modulePath + " has no entry point " + entryName;
        return false;
    }
    return attach(entry);
}

// Same as load, for an entry point already in the process: module_ stays null, so close() has
// nothing to unload.
bool TestHost::create(EntryProc entry)
{
    close();
    error_.clear();
    clearCalls();
    return attach(entry);
}

// Until user is set below, callbacks from inside the entry point find this host through
// tLoadingHost. That pointer is per thread, so it serves calls made on the loading thread. No
// opcode is sent here; start() does that.
bool TestHost::attach(EntryProc entry)
{
    tLoadingHost = this;
    AEffect* effect = entry(&TestHost::callback);
    tLoadingHost = nullptr;
    if (effect == nullptr) {
        error_ = "the entry point returned no effect";
        return false;
    }
    if (effect->magic != kEffectMagic) {
        error_ = "the effect has a wrong magic number";
        return false;
    }
    effect->user = this;
    effect_ = effect;
    samplePos_ = 0.0;
    return true;
}

// Sample rate and block size go out while the effect is still suspended, so it knows both when
// effMainsChanged turns it on.
void TestHost::start()
{
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, 0, nullptr, settings_.sampleRate);
    dispatch(effSetBlockSize, 0, settings_.blockSize);
    resume();
}

void TestHost::suspend()
{
    dispatch(effMainsChanged, 0, 0);
    resumed_ = false;
}

void TestHost::resume()
{
    dispatch(effMainsChanged, 0, 1);
    resumed_ = true;
}

// Works from the outside in: editor, processing, effect, library. The library goes last because
// the dispatcher's code lives in it. With nothing loaded each step is skipped, so calling it twice
// does no harm.
void TestHost::close()
{
    closeEditor();
    if (effect_ != nullptr) {
        if (resumed_)
            suspend();
        dispatch(effClose);
        effect_ = nullptr;
    }
    if (module_ != nullptr) {
        ::dlclose(module_);
        module_ = nullptr;
    }
    pending_.clear();
}

// With no effect loaded this answers 0, so most callers can send opcodes without checking first.
VstIntPtr TestHost::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    if (effect_ == nullptr)
        return 0;
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string TestHost::getString(VstInt32 opcode, VstInt32 index)
{
    // Plug-ins often write past the documented lengths: offer plenty.
    char text[512] = {};
    dispatch(opcode, index, 0, text);
    // Ends the text even if the plug-in filled the whole buffer without a terminator.
    text[sizeof(text) - 1] = 0;
    return text;
}

VstInt32 TestHost::canDo(const std::string& text)
{
    // The dispatcher takes a non-const pointer, so the plug-in gets a copy it could write to
    // without touching the caller's string.
    std::string copy = text;
    return static_cast<VstInt32>(dispatch(effCanDo, 0, 0, copy.data()));
}

// Queues the events for the next processBlock. Their frames count from the start of that block,
// and repeated calls add to the queue in order.
void TestHost::sendMidi(const std::vector<TimedMidi>& events)
{
    pending_.insert(pending_.end(), events.begin(), events.end());
}

// Delivers the queued MIDI first, then runs one block on silent inputs and leaves the result in
// blockOutputs_. A negative frame count does nothing; zero still calls the plug-in.
void TestHost::processBlock(int frames)
{
    if (effect_ == nullptr || frames < 0)
        return;
    processing_ = true;
    if (!pending_.empty()) {
        // Sized in one go before any address is taken, since growing it later would move the
        // events the list points to. Both buffers are members, so the events are still there while
        // processReplacing runs below.
        midiEvents_.assign(pending_.size(), VstMidiEvent{});
        // VstEvents ends in a short array that is really as long as numEvents says. Five events
        // need the offset of that array plus five pointers; for a single event the size of the
        // struct itself sets the minimum.
        const std::size_t listBytes = std::max<std::size_t>(sizeof(VstEvents), offsetof(VstEvents, events) +
                                                                                   pending_.size() * sizeof(VstEvent*));
        eventList_.assign(listBytes, 0);
        auto* list = reinterpret_cast<VstEvents*>(eventList_.data());
        list->numEvents = static_cast<VstInt32>(pending_.size());
        for (std::size_t i = 0; i < pending_.size(); ++i) {
            VstMidiEvent& e = midiEvents_[i];
            e.type = kVstMidiType;
            e.byteSize = sizeof(VstMidiEvent);
            e.deltaFrames = pending_[i].frame;
            e.midiData[0] = static_cast<char>(pending_[i].status);
            e.midiData[1] = static_cast<char>(pending_[i].data1);
            e.midiData[2] = static_cast<char>(pending_[i].data2);
            list->events[i] = reinterpret_cast<VstEvent*>(&e);
        }
        pending_.clear();
        dispatch(effProcessEvents, 0, 0, list);
    }

    const int numInputs = std::max(0, effect_->numInputs);
    const int numOutputs = std::max(0, effect_->numOutputs);
    // At least one sample is allocated, so that a block of zero frames still passes valid channel
    // pointers. The outputs are cut back to the true length after the call.
    const std::size_t length = static_cast<std::size_t>(std::max(frames, 1));
    inputs_.assign(static_cast<std::size_t>(numInputs), std::vector<float>(length, 0.0f));
    // The outputs start at outputPrefill, so samples the plug-in leaves unwritten keep that value.
    blockOutputs_.assign(static_cast<std::size_t>(numOutputs), std::vector<float>(length, outputPrefill));
    std::vector<float*> in, out;
    for (auto& channel : inputs_)
        in.push_back(channel.data());
    for (auto& channel : blockOutputs_)
        out.push_back(channel.data());
    effect_->processReplacing(effect_, in.empty() ? nullptr : in.data(), out.empty() ? nullptr : out.data(), frames);
    for (auto& channel : blockOutputs_)
        channel.resize(static_cast<std::size_t>(frames));
    // Moves on after the call, so time info requested during the block reports the position of its
    // first sample.
    samplePos_ += frames;
    processing_ = false;
}

// Splits the render into host blocks and joins their outputs per channel. With a block size of
// 512, 1200 frames run as 512, 512 and 176, and an event at frame 600 reaches the second block at
// offset 88. Events outside 0 to frames - 1 are not sent.
std::vector<std::vector<float>> TestHost::render(int frames, const std::vector<TimedMidi>& events)
{
    std::vector<std::vector<float>> result;
    if (effect_ == nullptr)
        return result;
    result.assign(static_cast<std::size_t>(std::max(0, effect_->numOutputs)), {});
    const int block = std::max(1, static_cast<int>(settings_.blockSize));
    for (int start = 0; start < frames; start += block) {
        const int n = std::min(block, frames - start);
        std::vector<TimedMidi> due;
        for (const TimedMidi& e : events)
            if (e.frame >= start && e.frame < start + n)
                due.push_back(TimedMidi{e.frame - start, e.status, e.data1, e.data2});
        sendMidi(due);
        processBlock(n);
        for (std::size_t c = 0; c < result.size() && c < blockOutputs_.size(); ++c)
            result[c].insert(result[c].end(), blockOutputs_[c].begin(), blockOutputs_[c].end());
    }
    return result;
}

// The plug-in hands back a pointer to its own rectangle. A return value of 0 is tolerated as long
// as the pointer was filled in; without a rectangle the size is 0 by 0.
std::pair<int, int> TestHost::editorSize()
{
    ERect* rect = nullptr;
    if (dispatch(effEditGetRect, 0, 0, &rect) == 0 && rect == nullptr)
        return {0, 0};
    if (rect == nullptr)
        return {0, 0};
    return {rect->right - rect->left, rect->bottom - rect->top};
}

// Fails when there is no effect, no editor flag, no X display, or when an editor is already open.
// X refuses windows of zero width or height, hence the minimum of 1 for both. The XSync makes sure
// the server knows the window before the plug-in uses its id, possibly over another connection.
bool TestHost::openEditor()
{
    if (effect_ == nullptr || (effect_->flags & effFlagsHasEditor) == 0 || window_ != 0)
        return false;
    // One connection for the host's life: a bare X server resets when its last
    // client leaves, and a connection made during the reset fails.
    if (display_ == nullptr)
        display_ = ::XOpenDisplay(nullptr);
    auto* display = static_cast<Display*>(display_);
    if (display == nullptr)
        return false;
    auto [width, height] = editorSize();
    const int screen = DefaultScreen(display);
    const Window window = ::XCreateSimpleWindow(display, RootWindow(display, screen), settings_.editorX,
                                                settings_.editorY, static_cast<unsigned>(std::max(width, 1)),
                                                static_cast<unsigned>(std::max(height, 1)), 0,
                                                BlackPixel(display, screen), BlackPixel(display, screen));
    ::XMapWindow(display, window);
    ::XSync(display, False);
    // Set before effEditOpen, so that a size request made while the editor opens finds the window,
    // and closeEditor() can clean up if opening fails.
    window_ = window;
    if (dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<VstIntPtr>(window))) == 0) {
        closeEditor();
        return false;
    }
    return true;
}

void TestHost::idleEditor(int times)
{
    for (int i = 0; i < times && window_ != 0; ++i)
        dispatch(effEditIdle);
}

// The plug-in is told first, while its parent window still exists; destroying the parent would
// take any child windows with it.
void TestHost::closeEditor()
{
    if (window_ == 0)
        return;
    dispatch(effEditClose);
    auto* display = static_cast<Display*>(display_);
    ::XDestroyWindow(display, static_cast<Window>(window_));
    ::XSync(display, False);
    window_ = 0;
}

// Shuts the effect down without sending effEditClose, to show how it copes with an editor still
// open. The callback runs after effClose but before the window is destroyed, with the library
// still loaded; a later close() unloads it.
void TestHost::closeLeavingEditorOpen(const std::function<void()>& beforeWindowGoes)
{
    if (effect_ != nullptr) {
        if (resumed_)
            suspend();
        dispatch(effClose);
        effect_ = nullptr;
    }
    if (beforeWindowGoes)
        beforeWindowGoes();
    if (window_ != 0) {
        auto* display = static_cast<Display*>(display_);
        ::XDestroyWindow(display, static_cast<Window>(window_));
        ::XSync(display, False);
        window_ = 0;
    }
}

// Index 1 asks for the current program, 0 for the whole bank. The bytes are copied because the
// memory is the plug-in's own; a size of zero or less, or no pointer, gives an empty vector.
std::vector<std::uint8_t> TestHost::getChunk(bool preset)
{
    void* data = nullptr;
    const VstIntPtr size = dispatch(effGetChunk, preset ? 1 : 0, 0, &data);
    if (size <= 0 || data == nullptr)
        return {};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

bool TestHost::setChunk(const std::vector<std::uint8_t>& data, bool preset)
{
    // The plug-in may keep nothing of the buffer beyond the call: give it a copy that dies here.
    std::vector<std::uint8_t> copy = data;
    return dispatch(effSetChunk, preset ? 1 : 0, static_cast<VstIntPtr>(copy.size()), copy.data()) != 0;
}

// Returns a copy made under the lock, so a test can walk through it while the plug-in goes on
// logging calls.
std::vector<HostCall> TestHost::calls() const
{
    std::lock_guard<std::mutex> guard(callsLock_);
    return calls_;
}

int TestHost::countCalls(VstInt32 opcode) const
{
    std::lock_guard<std::mutex> guard(callsLock_);
    return static_cast<int>(
        std::count_if(calls_.begin(), calls_.end(), [opcode](const HostCall& c) { return c.opcode == opcode; }));
}

void TestHost::clearCalls()
{
    std::lock_guard<std::mutex> guard(callsLock_);
    // clear() keeps the capacity, so the room reserved in the constructor is still there for the
    // next run.
    calls_.clear();
}

VstIntPtr TestHost::callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    TestHost* host = nullptr;
    if (effect != nullptr && effect->user != nullptr)
        host = static_cast<TestHost*>(effect->user);
    else
        host = tLoadingHost;
    // With no host to ask, the version is still answered, as plug-ins commonly refuse to load when
    // it comes back as 0.
    if (host == nullptr)
        return opcode == audioMasterVersion ? kVstVersion : 0;
    return host->answer(effect, opcode, index, value, ptr, opt);
}

// Logs the call first, then lets an entry in settings_.answers override the built-in reply. An
// override also skips that case's side effects: with one for audioMasterSizeWindow, the window
// keeps its size.
VstIntPtr TestHost::answer(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    {
        HostCall call;
        call.opcode = opcode;
        call.index = index;
        call.value = value;
        call.opt = opt;
        call.withEffect = effect != nullptr;
        // For this opcode ptr is known to be a string; for others it may be something else or an
        // output buffer, so it isn't read. Copying the text lets the log outlive the plug-in's
        // buffer.
        if (opcode == audioMasterCanDo && ptr != nullptr)
            call.text = static_cast<const char*>(ptr);
        std::lock_guard<std::mutex> guard(callsLock_);
        calls_.push_back(std::move(call));
    }

    // Out-strings are written whatever the answer, as a host would.
    if (opcode == audioMasterGetVendorString)
        copyAnswer(ptr, settings_.vendor);
    else if (opcode == audioMasterGetProductString)
        copyAnswer(ptr, settings_.product);

    if (auto fixed = settings_.answers.find(opcode); fixed != settings_.answers.end())
        return fixed->second;

    switch (opcode) {
    case audioMasterVersion:
        return settings_.version;
    case audioMasterCurrentId:
        return effect != nullptr ? effect->uniqueID : 0;
    case audioMasterSizeWindow:
        // The plug-in passes the width in index and the height in value. The answer is 1 even when
        // no window is open to resize.
        if (window_ != 0 && display_ != nullptr && index > 0 && value > 0) {
            auto* display = static_cast<Display*>(display_);
            ::XResizeWindow(display, static_cast<Window>(window_), static_cast<unsigned>(index),
                            static_cast<unsigned>(value));
            ::XSync(display, False);
        }
        return 1;
    case audioMasterWantMidi:
    case audioMasterProcessEvents:
    case audioMasterIOChanged:
    case audioMasterUpdateDisplay:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
    case audioMasterAutomate:
    case audioMasterGetVendorString:
    case audioMasterGetProductString:
        return 1;
    case audioMasterGetTime: {
        if (!settings_.giveTimeInfo)
            return 0;
        // The plug-in gets a pointer to this member, so the data outlives the call but is
        // overwritten by the next request.
        timeInfo_ = VstTimeInfo{};
        timeInfo_.samplePos = samplePos_;
        timeInfo_.sampleRate = settings_.sampleRate;
        timeInfo_.tempo = settings_.tempo;
        // Seconds times beats per second: 96000 samples at 48000 Hz and tempo 165 are 2 s and 5.5
        // quarter notes. The bar start rounds down to a multiple of four quarters, here 4.0, which
        // matches the 4/4 signature below.
        timeInfo_.ppqPos = samplePos_ / settings_.sampleRate * settings_.tempo / 60.0;
        timeInfo_.barStartPos = std::floor(timeInfo_.ppqPos / 4.0) * 4.0;
        timeInfo_.timeSigNumerator = 4;
        timeInfo_.timeSigDenominator = 4;
        timeInfo_.smpteFrameRate = 3;
        // The flags tell the plug-in which fields to believe. They come from the settings while
        // the fields are filled regardless, so a test can withhold tempo or position.
        timeInfo_.flags = settings_.timeInfoFlags;
        return reinterpret_cast<VstIntPtr>(&timeInfo_);
    }
    case audioMasterGetSampleRate:
        return static_cast<VstIntPtr>(settings_.sampleRate);
    case audioMasterGetBlockSize:
        return settings_.blockSize;
    case audioMasterGetCurrentProcessLevel:
        // Follows processing_, not the calling thread: during processBlock, event delivery
        // included, every caller is told realtime.
        return processing_ ? kVstProcessLevelRealtime : kVstProcessLevelUser;
    case audioMasterGetAutomationState:
        return kVstAutomationOff;
    case audioMasterGetVendorVersion:
        return settings_.vendorVersion;
    case audioMasterGetLanguage:
        return 1;  // English
    case audioMasterCanDo: {
        static const char* const yes[] = {"sendVstEvents",    "sendVstMidiEvent",    "sendVstTimeInfo",
                                          "receiveVstEvents", "receiveVstMidiEvent", "sizeWindow",
                                          "supplyIdle"};
        if (ptr == nullptr)
            return 0;
        // The match is exact and case-sensitive; anything not listed gets 0.
        for (const char* t : yes)
            if (std::strcmp(t, static_cast<const char*>(ptr)) == 0)
                return 1;
        return 0;
    }
    default:
        return 0;
    }
}

// Covers begin up to but not including end, with end cut to the buffer; an empty range gives 0.
// Samples 3 and 4 give the square root of 25 / 2, about 3.54. Summing in double keeps long buffers
// accurate.
double TestHost::rms(const std::vector<float>& samples, std::size_t begin, std::size_t end)
{
    end = std::min(end, samples.size());
    if (begin >= end)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = begin; i < end; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

// Same range rules as rms. A NaN sample doesn't raise the result, because comparisons with it are
// false.
float TestHost::peak(const std::vector<float>& samples, std::size_t begin, std::size_t end)
{
    end = std::min(end, samples.size());
    float result = 0.0f;
    for (std::size_t i = begin; i < end; ++i)
        result = std::max(result, std::fabs(samples[i]));
    return result;
}

// The magnitude must exceed the threshold, not just equal it; -1 means no sample does.
long TestHost::firstAbove(const std::vector<float>& samples, float threshold)
{
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > threshold)
            return static_cast<long>(i);
    return -1;
}

}  // namespace orvana::test
