#include "core/Orvana.h"
#include "core/TunePreferences.h"

#include <algorithm>
#include <cstring>

// The host chunk: the programme record exactly as it lies in memory, with no
// header, version or checksum, in the byte order of the machine that wrote it.
// Hosts hand back whatever they stored, so a restore trusts nothing in it.

namespace {

// Words that settle the byte order, in the order they are tried: the general
// level, the general tune, then slot 0's four envelopes. Their values are
// normalised, so a reading inside 0..1 is the right one.
constexpr int kByteOrderTestWords[] = {1251, 1336, 20, 21, 22, 23, 26, 27, 28, 29, 59, 60, 61, 62, 65, 66, 67, 68};

// The words of the other byte order: the float blocks before and after the two
// names. The names are bytes and word 1348 was never written swapped.
constexpr int kSwappedRanges[][2] = {{0, kWordUnused}, {kWordPolyphony, kWordPopupClic}};

std::uint32_t wordBits(const ParamProgramme& programme, int word)
{
    std::uint32_t bits;
    std::memcpy(&bits, reinterpret_cast<const unsigned char*>(&programme) + 4 * word, 4);
    return bits;
}

std::uint32_t reversed(std::uint32_t bits)
{
    return (bits >> 24) | ((bits >> 8) & 0xFF00u) | ((bits << 8) & 0xFF0000u) | (bits << 24);
}

// NaN fails both comparisons, so it counts as outside.
bool isUnitFloat(std::uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value >= 0.0f && value <= 1.0f;
}

// True when the first test word that tells the two orders apart says the
// block was written in the other byte order.
bool writtenInOtherByteOrder(const ParamProgramme& programme)
{
    for (int word : kByteOrderTestWords) {
        const std::uint32_t bits = wordBits(programme, word);
        const bool stored = isUnitFloat(bits);
        const bool swapped = isUnitFloat(reversed(bits));
        if (stored != swapped)
            return swapped;
    }
    return false;
}

void swapByteOrder(ParamProgramme& programme)
{
    auto* bytes = reinterpret_cast<unsigned char*>(&programme);
    for (const auto& range : kSwappedRanges) {
        for (int word = range[0]; word <= range[1]; ++word) {
            const std::uint32_t bits = reversed(wordBits(programme, word));
            std::memcpy(bytes + 4 * word, &bits, 4);
        }
    }
}

// Copies [begin, end) into a 24-byte name: at most 23 characters, terminated.
template <std::size_t N>
void copyName(char (&name)[N], const char* begin, const char* end)
{
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(end - begin), N - 1);
    std::memcpy(name, begin, length);
    name[length] = 0;
}

}  // namespace

VstInt32 Orvana::getChunk(void** data, bool /*isPreset*/)
{
    std::unique_lock<std::recursive_mutex> lock;
    ParamProgramme* programme = getCurrentProgramme();
    if (data == nullptr || programme == nullptr || !lockRecord(lock))
        return 0;
    loadProgramme(*programme, mChunkImage);
    try {
        const int id = getControlMapClient().getCurrentId();
        if (id >= 0) {
            mChunkImage.controlMapId = id;
            __atomic_store_n(&programme->controlMapId, mChunkImage.controlMapId, __ATOMIC_RELAXED);
        }
    } catch (...) {
    }
    // A copy, not the live record: the audio thread may store a controller
    // while the host reads. It stays as it is until the next getChunk.
    *data = &mChunkImage;
    return kProgrammeBytes;
}

VstInt32 Orvana::setChunk(void* data, VstInt32 byteSize, bool /*isPreset*/)
{
    std::unique_lock<std::recursive_mutex> lock;
    ParamProgramme* programme = getCurrentProgramme();
    if (programme == nullptr || !lockRecord(lock))
        return 0;
    const std::size_t incomingSize = data != nullptr && byteSize > 0
                                         ? std::min<std::size_t>(static_cast<std::size_t>(byteSize), kProgrammeBytes)
                                         : 0;

    // The restore is made in a copy and stored whole, so that no other thread
    // sees half of it; the engine gets it at the start of the next render.
    ParamProgramme staged;
    loadProgramme(*programme, staged);
    resetToDefaults(staged);
    try {
        if (const ControlMap* defaultMap = ControlMapClient::getDefault())
            staged.controlMapId = defaultMap->getId();
    } catch (...) {
    }

    // A shorter chunk (an older or truncated one) leaves the rest at the defaults.
    if (incomingSize > 0)
        std::memcpy(&staged, data, incomingSize);

    if (writtenInOtherByteOrder(staged))
        swapByteOrder(staged);
    // The tuning outlives the song: it goes to the installation's preferences.
    TunePreferences::holdToRange(staged);

    // "bank/sub-bank/preset": the preset part keeps any further "/".
    const char* path = staged.pathName;
    const char* pathEnd = static_cast<const char*>(std::memchr(path, 0, kPathNameBytes));
    if (pathEnd == nullptr)
        pathEnd = path + kPathNameBytes;
    const char* firstSlash = std::find(path, pathEnd, '/');
    const char* secondSlash = firstSlash == pathEnd ? pathEnd : std::find(firstSlash + 1, pathEnd, '/');
    copyName(mEditBankName, path, firstSlash);
    copyName(mEditSubBankName, firstSlash == pathEnd ? pathEnd : firstSlash + 1, secondSlash);
    copyName(mEditPresetName, secondSlash == pathEnd ? pathEnd : secondSlash + 1, pathEnd);
    std::memcpy(mSelBankName, mEditBankName, sizeof(mSelBankName));
    std::memcpy(mSelSubBankName, mEditSubBankName, sizeof(mSelSubBankName));
    std::memcpy(mSelPresetName, mEditPresetName, sizeof(mSelPresetName));

    storeProgramme(*programme, staged);
    // Old voices are cut first. A program change that named the preset
    // already selected leaves a load request behind; honouring it here would
    // replace the restored song by that preset.
    reapplyProgramme(true, true);

    try {
        getControlMapClient().load(static_cast<int>(staged.controlMapId));
    } catch (...) {
    }
    return 0;
}

bool Orvana::copyProgram(VstInt32 destination)
{
    const ParamProgramme* programme = getCurrentProgramme();
    if (programme == nullptr || destination < 0 || destination >= mNumPrograms)
        return false;
    if (&mPrograms[destination] != programme)
        std::memcpy(&mPrograms[destination], programme, sizeof(ParamProgramme));
    return true;
}

void Orvana::CopySem(long slot)
{
    const ParamProgramme* programme = getCurrentProgramme();
    if (programme == nullptr || slot < 0 || slot >= kNumVoiceSlots)
        return;
    ParamProgramme snapshot;
    loadProgramme(*programme, snapshot);
    mClipboard = snapshot.sem[slot];
    mClipboardFilled = 1;
}

void Orvana::PasteSem(long slot)
{
    // Nothing copied yet: pasting the empty clipboard would wipe the slot.
    std::unique_lock<std::recursive_mutex> lock;
    ParamProgramme* programme = getCurrentProgramme();
    if (programme == nullptr || slot < 0 || slot >= kNumVoiceSlots || mClipboardFilled == 0 || !lockRecord(lock))
        return;
    ParamProgramme staged;
    loadProgramme(*programme, staged);
    staged.sem[slot] = mClipboard;
    storeProgramme(*programme, staged, kSemWords * static_cast<int>(slot), kSemWords * static_cast<int>(slot + 1) - 1);
    setSinglePatch();
}
