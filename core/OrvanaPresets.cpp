#include "core/Orvana.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "common/PluginSpecific.h"
#include "core/PresetSelectionTools.h"
#include "presets/CBank.h"
#include "presets/CCPFileIO.h"
#include "presets/CPreset.h"
#include "presets/CSubBank.h"
#include "presets/LibraryFolders.h"
#include "presets/PresetKeys.h"
#include "presets/PresetTree.h"

namespace {

using namespace PresetSelection;

constexpr int kLinks = 8;

using FileIO = std::unique_ptr<CCPFileIO>;

FileIO newFileIO(PluginSpecific* specific)
{
    return FileIO(CCPFileIO::GetFileIO(specific));
}

std::string patchFileName(int64_t slot)
{
    return std::string(CCPFileIO::SINGLE_NAME) + std::to_string(slot + 1);
}

// A regular file that holds no byte: nothing of it can be lost.
bool isEmptyFile(PluginSpecific* specific, const std::string& path)
{
    FileIO io = newFileIO(specific);
    if (io == nullptr || io->Open(path.c_str(), "rb") != 0)
        return false;
    char byte = 0;
    const bool empty = io->Read(&byte, 1, 1) != 1;
    io->Close();
    return empty;
}

// Whether the tree shows, at a selection, the names a selection keeps.
bool treeShows(PresetTree& tree, const std::array<int64_t, 3>& at, const std::array<const char*, 3>& names)
{
    const int i = static_cast<int>(at[0]), m = static_cast<int>(at[1]), k = static_cast<int>(at[2]);
    const char* shown[3] = {tree.lectureNomFichier(i), tree.lectureNomBanque(i, m), tree.lectureNomInstrument(i, m, k)};
    for (int level = 0; level < 3; ++level) {
        char kept[kNameBytes];
        copyName(kept, shown[level]);
        if (std::strcmp(kept, names[level]) != 0)
            return false;
    }
    return true;
}

long refuseStaleSave()
{
    juce::Logger::writeToLog("Orvana: not saved: the preset folders on disk no longer hold the preset shown");
    return 1;
}

// Lines of the text files, the same whatever the process locale: "%e" of the
// "C" locale for values, "%d" for links.
class LineWriter {
public:
    explicit LineWriter(CCPFileIO& file) : mFile(file) {}

    void text(const char* label, const char* value)
    {
        std::string line = label;
        line += value;
        line += '\n';
        put(line);
    }
    void value(const char* key, float value)
    {
        char number[64];
        const auto end = std::to_chars(number, number + sizeof number, static_cast<double>(value),
                                       std::chars_format::scientific, 6)
                             .ptr;
        put(std::string(key) + ' ' + std::string(number, end) + '\n');
    }
    void link(const char* key, int64_t slot) { put(std::string(key) + ' ' + std::to_string(slot) + '\n'); }
    bool ok() const { return mOk; }

private:
    void put(const std::string& line)
    {
        if (mOk && mFile.Write(line.data(), 1, static_cast<int>(line.size())) != 0)
            mOk = false;
    }
    CCPFileIO& mFile;
    bool mOk = true;
};

// The link of a part as the files write it: truncated toward zero, held to
// the int range.
int64_t writtenLink(float value)
{
    if (std::isnan(value))
        return -1;
    const double v = std::trunc(static_cast<double>(value));
    return v > 2147483647.0 ? 2147483647 : v < -2147483648.0 ? -2147483648LL : static_cast<int64_t>(v);
}

}  // namespace

Orvana::PresetPlace Orvana::placeOfSelection(PresetTree& tree) const
{
    PresetPlace place{nullptr, mSelBank, mSelSubBank, mSelPreset, false};
    CBank* bank = tree.GetBankAt(static_cast<int>(mSelBank));
    CSubBank* subBank = bank != nullptr ? bank->GetSubBankAt(static_cast<int>(mSelSubBank)) : nullptr;
    place.record = subBank != nullptr ? subBank->GetPresetAt(static_cast<int>(mSelPreset)) : nullptr;
    if (mSelBank == tree.GetNbBank() && place.record != nullptr) {
        place.throughAll = true;
        place.bank = place.record->GetHomeBank();
        place.subBank = place.record->GetHomeSubBank();
        place.preset = place.record->GetHomePreset();
    }
    return place;
}

long Orvana::ReadModularParameter()
{
    return readPreset(!isEngineThread());
}

long Orvana::readPreset(bool waitForTree)
{
    if (ptree == nullptr)
        return 1;
    ParamProgramme* programme = getCurrentProgramme();
    if (programme == nullptr)
        return 1;
    // The record stays held until the programme is re-sent; the tree, which
    // every instance shares, only while the files are read.
    std::unique_lock<std::recursive_mutex> lock;
    ParamProgramme staged;
    bool opened = false;
    {
        // The audio thread tries the tree and the record once each, and loads
        // at its next block when either is busy.
        const TreeHold tree(ptree, waitForTree);
        if (!tree.held() || !lockRecord(lock)) {
            mPresetLoadDeferred = true;
            return 0;
        }
        Panic();
        // Read into a copy and stored whole, so no other thread sees half a preset.
        loadProgramme(*programme, staged);
        if (mCopyFlag == 0)
            resetToDefaults(staged);
        opened = readSelectedPreset(staged);
    }
    storeProgramme(*programme, staged);
    if (!opened)
        return 1;
    setProgram(0);
    updateDisplay();
    return 0;
}

bool Orvana::readSelectedPreset(ParamProgramme& staged)
{
    mLinksRead = false;
    for (bool& read : mSlotFileRead)
        read = false;
    PresetTree& t = *ptree;
    const auto wrapSelection = [&] {
        mNbBank = t.GetNbrFichiers();
        mSelBank = wrapIndex(mSelBank, mNbBank);
        mNbSubBank = t.GetNbrBanque(static_cast<int>(mSelBank));
        mSelSubBank = wrapIndex(mSelSubBank, mNbSubBank);
        mNbPreset = t.GetNbrInstrument(static_cast<int>(mSelBank), static_cast<int>(mSelSubBank));
        mSelPreset = wrapIndex(mSelPreset, mNbPreset);
    };
    wrapSelection();

    // The names follow the indices even when the file does not open, so a
    // save finds the preset the selection shows.
    PresetPlace place = placeOfSelection(t);
    if (place.record != nullptr) {
        copyName(mEditBankName, t.lectureNomFichier(static_cast<int>(mSelBank)));
        copyName(mEditSubBankName, t.lectureNomBanque(static_cast<int>(mSelBank), static_cast<int>(mSelSubBank)));
        copyName(mEditPresetName, t.lectureNomInstrument(static_cast<int>(mSelBank), static_cast<int>(mSelSubBank),
                                                         static_cast<int>(mSelPreset)));
        std::memcpy(mSelBankName, mEditBankName, kNameBytes);
        std::memcpy(mSelSubBankName, mEditSubBankName, kNameBytes);
        std::memcpy(mSelPresetName, mEditPresetName, kNameBytes);
        // A tree older than the folders (a cache from before they were moved,
        // a renumbering elsewhere) would read another preset's sound under
        // this name, which a save then writes into this preset's folder. The
        // tree is read again from the folders, and the listener finds the
        // selection again by the names it showed; a name gone from disk is
        // not loaded at all.
        if (!t.MatchesDisk(static_cast<int>(place.bank), static_cast<int>(place.subBank),
                           static_cast<int>(place.preset))) {
            t.ReloadTree();
            wrapSelection();
            place = placeOfSelection(t);
            if (place.record == nullptr ||
                !treeShows(t, {mSelBank, mSelSubBank, mSelPreset}, {mSelBankName, mSelSubBankName, mSelPresetName}) ||
                !t.MatchesDisk(static_cast<int>(place.bank), static_cast<int>(place.subBank),
                               static_cast<int>(place.preset))) {
                storeSelectionWords(staged);
                juce::Logger::writeToLog(
                    "Orvana: not loaded: the preset folders on disk no longer hold the preset shown");
                return false;
            }
        }
        writePathName(staged);
    }
    // Words 1291..1293 follow the clamped indices: a later re-send of them
    // must find this preset again, not the one the unclamped words named.
    storeSelectionWords(staged);
    FileIO file(t.OuvrirFichierMultiPatchLecture(place.bank, place.subBank, place.preset));
    if (file == nullptr)
        return false;

    if (mCopyFlag == 0) {
        clearPatchBookkeeping();
        readMultiPatch(*file, staged, place);
        // Parts without a link line play the slot their default link names.
        for (int part = 0; part < kLinks; ++part)
            if (mPartPatch[part] < 0)
                mPartPatch[part] = linkedSlotOf(staged.globals[part]);
    }
    file->Close();
    return true;
}

void Orvana::storeSelectionWords(ParamProgramme& programme) const
{
    programme.selection[0] = selectionRatio(mSelBank, mNbBank);
    programme.selection[1] = selectionRatio(mSelSubBank, mNbSubBank);
    programme.selection[2] = selectionRatio(mSelPreset, mNbPreset);
}

void Orvana::clearPatchBookkeeping()
{
    mSlotsInUse = 0;
    for (int64_t& loaded : mSlotLoaded)
        loaded = -1;
    for (int64_t& patch : mPartPatch)
        patch = -1;
}

void Orvana::readMultiPatch(CCPFileIO& file, ParamProgramme& staged, const PresetPlace& place)
{
    char token[CCPFileIO::kMaxToken + 1];
    char line[2];
    bool header = true;
    unsigned linksSeen = 0;
    while (file.ScanString(token) == 0) {
        if (header) {
            if (std::strcmp(token, "Nom") == 0 || token[0] == '#') {
                file.Gets(sizeof line, line);
                continue;
            }
            if (std::strcmp(token, "@ATTR") == 0) {
                // One name=value word; the rest of the line is not read, so a
                // blank inside a value cannot shift the keys that follow.
                if (file.ScanString(token) != 0)
                    return;
                if (place.record != nullptr)
                    place.record->ConsiderAttribut(token);
                file.Gets(sizeof line, line);
                continue;
            }
            header = false;
        }
        int64_t id = 0;
        const int64_t part = GetTypeParametre(token, &id, -1);
        float value = 0.0f;
        if (file.ScanFloat(&value) != 0)
            return;
        if (!std::isfinite(value))
            continue;  // the key keeps its default
        if (part < 0) {
            storeKeyed(staged, token, value, -1);
            continue;
        }
        const int64_t slot = linkedSlotOf(value);
        storeKeyed(staged, token, static_cast<float>(slot), -1);
        linksSeen |= 1u << part;
        mLinksRead = linksSeen == 0xffu;
        if (slot < 0 || mSlotLoaded[slot] == 1)
            continue;
        ++mSlotsInUse;
        mSlotLoaded[slot] = 1;
        if (FileIO patch{ptree->OuvrirFichierSinglePatchLecture(place.bank, place.subBank, place.preset, slot + 1)}) {
            mSlotFileRead[slot] = true;
            readSinglePatch(*patch, staged, slot);
            patch->Close();
        }
    }
}

void Orvana::readSinglePatch(CCPFileIO& file, ParamProgramme& staged, int64_t slot)
{
    char key[CCPFileIO::kMaxToken + 1];
    while (file.ScanString(key) == 0) {
        int64_t id = 0;
        if (GetTypeParametre(key, &id, -1) >= 0)
            continue;  // a link takes no value here
        float value = 0.0f;
        if (file.ScanFloat(&value) != 0)
            return;
        if (std::isfinite(value))
            storeKeyed(staged, key, value, slot);
    }
}

void Orvana::writePathName(ParamProgramme& programme) const
{
    const std::string path = std::string(mEditBankName) + "/" + mEditSubBankName + "/" + mEditPresetName;
    std::memset(programme.pathName, 0, sizeof programme.pathName);
    std::memcpy(programme.pathName, path.data(), std::min(path.size(), sizeof programme.pathName));
    programme.pathName[sizeof programme.pathName - 1] = '\0';
}

void Orvana::ChangementNomProgramme()
{
    ParamProgramme* programme = getCurrentProgramme();
    std::unique_lock<std::recursive_mutex> lock;
    if (programme == nullptr || !lockRecord(lock))
        return;
    ParamProgramme staged;
    loadProgramme(*programme, staged);
    writePathName(staged);
    storeProgramme(*programme, staged);
}

long Orvana::WriteModularParameter()
{
    const TreeHold tree(ptree, true);
    ParamProgramme* programme = getCurrentProgramme();
    if (!tree.held() || programme == nullptr)
        return 1;
    // A preset MIDI selected and read is saved with its own sound.
    takeReadyPresetHere();
    PresetTree& t = *ptree;

    // The tree may be older than the folders (an old cache, a renumbering by
    // the repair or by another session): its folder numbers would send the
    // save into another preset. It is read again from the folders, and the
    // selection found again by its names. The start-up save stops instead:
    // the sound it would write came from that other folder.
    const PresetPlace shown = placeOfSelection(t);
    if (shown.record != nullptr &&
        !t.MatchesDisk(static_cast<int>(shown.bank), static_cast<int>(shown.subBank), static_cast<int>(shown.preset))) {
        if (mStartupSave)
            return refuseStaleSave();
        t.ReloadTree();
    }
    if (prepareSaveTarget(t) != 0)
        return 1;

    const PresetPlace place = placeOfSelection(t);
    if (!t.MatchesDisk(static_cast<int>(place.bank), static_cast<int>(place.subBank), static_cast<int>(place.preset)))
        return refuseStaleSave();
    const std::string folder = PresetPath(mPluginSpecific, static_cast<int>(place.bank),
                                          static_cast<int>(place.subBank), static_cast<int>(place.preset));
    // The start-up save leaves every file that holds bytes its load did not read.
    std::vector<std::string> entries;
    if (mStartupSave)
        if (FileIO io = newFileIO(mPluginSpecific))
            entries = ListEntries(*io, folder);
    const auto keep = [&](const std::string& name, bool read) {
        return mStartupSave && !read && std::binary_search(entries.begin(), entries.end(), name) &&
               !isEmptyFile(mPluginSpecific, JoinPath(mPluginSpecific, folder, name));
    };

    ParamProgramme snapshot;
    {
        std::unique_lock<std::recursive_mutex> lock;
        if (!lockRecord(lock))
            return 1;
        loadProgramme(*programme, snapshot);
    }

    // Each file replaces its old bytes only once complete; the linked slots
    // go first and the unlinked ones last, so a save that stops anywhere
    // leaves a preset that loads.
    bool linked[kNumVoiceSlots] = {};
    mSlotsInUse = 0;
    for (int part = 0; part < kLinks; ++part) {
        const int64_t slot = writtenLink(snapshot.globals[part]);
        if (slot < 0 || slot >= kNumVoiceSlots || linked[slot])
            continue;
        linked[slot] = true;
        ++mSlotsInUse;
        if (keep(patchFileName(slot), mSlotFileRead[slot]))
            continue;
        if (writeSinglePatch(snapshot, place, slot) != 0)
            return 1;
    }

    if (!keep(CCPFileIO::PARAMETERS_NAME, mLinksRead) && writeParameters(snapshot, place) != 0)
        return 1;

    // A start-up save that did not read the links cannot tell an unlinked slot.
    for (int64_t slot = 0; slot < kNumVoiceSlots && (!mStartupSave || mLinksRead); ++slot)
        if (!linked[slot])
            if (FileIO io = newFileIO(mPluginSpecific))
                io->Delete(JoinPath(mPluginSpecific, folder, patchFileName(slot)).c_str());

    storeSavedPlace(*programme);
    t.RefreshBankAll();
    return 0;
}

// The "Parametres" file: the header with the names, the preset's attributes,
// then the global values and settings.
long Orvana::writeParameters(const ParamProgramme& snapshot, const PresetPlace& place)
{
    FileIO file(ptree->OuvrirFichierMultiPatchEcriture(place.bank, place.subBank, place.preset));
    if (file == nullptr)
        return 1;
    LineWriter out(*file);
    out.text("Nom du fichier      : ",
             place.throughAll ? ptree->lectureNomFichier(static_cast<int>(place.bank)) : mEditBankName);
    out.text("Nom de la banque    : ", mEditSubBankName);
    out.text("Nom de l'instrument : ", mEditPresetName);
    if (place.record != nullptr)
        for (int n = 0; n < place.record->GetNbAttributs(); ++n) {
            const CAttribut* attribute = place.record->GetAttributAt(n);
            if (attribute->GetAttr() != nullptr && attribute->GetValue() != nullptr)
                out.text("@ATTR ", (std::string(attribute->GetAttr()) + "=" + attribute->GetValue()).c_str());
        }
    for (int block : {1, 0}) {
        const int64_t count = block == 1 ? PresetKeys::kGlobalValueCount : PresetKeys::kGlobalSettingCount;
        for (int64_t position = 0; position < count; ++position) {
            char key[25] = {};
            float value = 0.0f;
            const int64_t isLink = keyAt(snapshot, key, &value, position, -1, block);
            if (key[0] == '\0')
                continue;
            if (isLink != 0)
                out.link(key, writtenLink(value));
            else
                out.value(key, value);
        }
    }
    if (!out.ok()) {
        file->Abandon();
        return 1;
    }
    return file->Close() == 0 ? 0 : 1;
}

// The saved preset's selection words and path name go into the live programme.
void Orvana::storeSavedPlace(ParamProgramme& programme)
{
    std::unique_lock<std::recursive_mutex> lock;
    if (!lockRecord(lock))
        return;
    ParamProgramme staged;
    loadProgramme(programme, staged);
    storeSelectionWords(staged);
    writePathName(staged);
    storeProgramme(programme, staged);
}

bool Orvana::selectedPresetLacksParameters()
{
    const TreeHold tree(ptree, true);
    if (!tree.held())
        return false;
    const PresetPlace place = placeOfSelection(*ptree);
    FileIO io = newFileIO(mPluginSpecific);
    return io != nullptr && place.record != nullptr &&
           !HasEntry(*io,
                     PresetPath(mPluginSpecific, static_cast<int>(place.bank), static_cast<int>(place.subBank),
                                static_cast<int>(place.preset)),
                     CCPFileIO::PARAMETERS_NAME);
}

long Orvana::WriteSinglePatchParameter(int64_t slot)
{
    const TreeHold tree(ptree, true);
    ParamProgramme* programme = getCurrentProgramme();
    if (!tree.held() || programme == nullptr || slot < 0 || slot >= kNumVoiceSlots)
        return 1;
    ParamProgramme snapshot;
    {
        std::unique_lock<std::recursive_mutex> lock;
        if (!lockRecord(lock))
            return 1;
        loadProgramme(*programme, snapshot);
    }
    const PresetPlace place = placeOfSelection(*ptree);
    if (!ptree->MatchesDisk(static_cast<int>(place.bank), static_cast<int>(place.subBank),
                            static_cast<int>(place.preset)))
        return refuseStaleSave();
    return writeSinglePatch(snapshot, place, slot);
}

long Orvana::writeSinglePatch(const ParamProgramme& snapshot, const PresetPlace& place, int64_t slot)
{
    FileIO file(ptree->OuvrirFichierSinglePatchEcriture(place.bank, place.subBank, place.preset, slot + 1));
    if (file == nullptr)
        return 1;
    LineWriter out(*file);
    for (int block : {1, 0}) {
        const int64_t count = block == 1 ? PresetKeys::kSlotValueCount : PresetKeys::kSlotSwitchCount;
        for (int64_t position = 0; position < count; ++position) {
            char key[25] = {};
            float value = 0.0f;
            keyAt(snapshot, key, &value, position, slot, block);
            out.value(key, value);
        }
    }
    if (!out.ok()) {
        file->Abandon();
        return 1;
    }
    return file->Close() == 0 ? 0 : 1;
}
