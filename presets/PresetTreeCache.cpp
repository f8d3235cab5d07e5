// The tree cache "ambt.dat": a record stream mirroring the folders. The scan
// writes it (and builds the records when asked); the reader builds the tree
// from it and trusts it no further than its records prove.

#include "common/PluginSpecific.h"
#include "presets/CBank.h"
#include "presets/CCPFileIO.h"
#include "presets/CChunk.h"
#include "presets/CPreset.h"
#include "presets/CSubBank.h"
#include "presets/LibraryFolders.h"
#include "presets/PresetTree.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

using Hold = std::lock_guard<std::recursive_mutex>;

// Both words serve twice: as the last word of a bank's name file and as the text of the "TYPE"
// record. Only kFactory is ever tested to decide the type, so an absent or unknown type counts as
// a user bank.
const char* const kFactory = "FACTORY";
const char* const kUser = "USER";

std::unique_ptr<CCPFileIO> newFileIO(PluginSpecific* specific)
{
    return std::unique_ptr<CCPFileIO>(CCPFileIO::GetFileIO(specific));
}

}  // namespace

// In a bank's file "Pad Alpha FACTORY" gives the name "Pad Alpha" and the type "FACTORY"; in a
// sub-bank's or preset's file the same text is the whole name. A file that opens but holds no word
// gives true and an empty name. When the file does not open, name and type are left as they were.
bool PresetTree::readNameFile(const std::string& path, std::string& name, std::string* type)
{
    auto io = newFileIO(mPluginSpecific);
    if (io->Open(path.c_str(), "rb") != 0)
        return false;
    // Words until the terminator or the end; a name longer than a word may be
    // is cut there (the library keeps far less of it anyway).
    std::vector<std::string> words;
    size_t length = 0;
    char word[CCPFileIO::kMaxToken + 1];
    // The length is tested before each scan, so the last word taken can carry the total past
    // kMaxToken; the resize at the end makes the final cut.
    while (length <= static_cast<size_t>(CCPFileIO::kMaxToken) && io->ScanString(word) == 0 && word[0] != '\0') {
        words.emplace_back(word);
        length += words.back().size() + 1;
    }
    io->Close();
    // The separator is part of the comparison, so a file whose name merely ends in PRESET_NAME is
    // not taken for a bank's.
    const std::string bankFile = std::string(mPluginSpecific->separator) + CCPFileIO::PRESET_NAME;
    const bool ofBank = path.size() >= bankFile.size() &&
                        path.compare(path.size() - bankFile.size(), bankFile.size(), bankFile) == 0;
    if (type != nullptr)
        type->clear();
    // At least two words are required, so a bank named just "FACTORY" keeps its name and has no
    // type.
    if (ofBank && words.size() >= 2 && (words.back() == kFactory || words.back() == kUser)) {
        if (type != nullptr)
            *type = words.back();
        words.pop_back();
    }
    name.clear();
    for (const std::string& w : words) {
        if (!name.empty())
            name += ' ';
        name += w;
    }
    if (name.size() > static_cast<size_t>(CCPFileIO::kMaxToken))
        name.resize(CCPFileIO::kMaxToken);
    return true;
}

void PresetTree::writeRecord(const char* id, const std::string& text)
{
    // Write failures go unchecked: an incomplete cache fails its next read and is rebuilt.
    mChunk->SetID(id);
    // The length is limited before it is narrowed to 16 bits; narrowing first would let a very
    // long text wrap round to a small length.
    mChunk->SetDatas(text.data(), static_cast<uint16_t>(std::min<size_t>(text.size(), CChunk::kMaxPayload)));
    mChunk->Write();
}

void PresetTree::writeRecord(const char* id, int number)
{
    mChunk->SetID(id);
    mChunk->SetIntDatas(number);
    mChunk->Write();
}

// A failed read leaves text and number untouched, so callers preset them to the value they want in
// that case. A null pointer skips that value.
int PresetTree::readRecord(const char* id, std::string* text, int* number)
{
    const int result = mChunk->Read(id);
    if (result != 0)
        return result;
    if (text != nullptr) {
        // One byte more than the largest payload leaves room for the terminator. The assignment
        // copies up to the first NUL.
        char payload[CChunk::kMaxPayload + 1];
        mChunk->GetStringValue(payload, sizeof payload);
        *text = payload;
    }
    if (number != nullptr)
        mChunk->GetIntValue(number);
    return 0;
}

// --- the scan --------------------------------------------------------------------

int PresetTree::BuildTreeFile(bool build)
{
    // The overload called below takes the same lock again, which works only because the mutex is
    // recursive.
    const Hold hold(mLock);
    auto io = newFileIO(mPluginSpecific);
    // A cache that cannot be written is no reason not to scan: the records go nowhere.
    io->Open(mPluginSpecific->treeCacheFile.c_str(), "wb");
    const int result = BuildTreeFile(io.get(), build);
    io->Close();
    return result;
}

int PresetTree::BuildTreeFile(CCPFileIO* file, bool build)
{
    // The record order is a contract with the reader, so both must change together. One bank with
    // one sub-bank of two presets gives: product ID, NBBK 1, BANK, TYPE, NBSB 1, SBNK, NBPR 2,
    // PRST, PRST. With build, banks are appended to mBanks, which is not emptied here.
    const Hold hold(mLock);
    // The level functions take no file; they write through mChunk, so it has to be bound before
    // the first record.
    mChunk->SetFile(file);
    writeRecord(mPluginSpecific->productCode.substr(0, 4).c_str(), std::string(mCacheVersion));
    const int banks = CBank::GetNbBank(mPluginSpecific);
    writeRecord("NBBK", banks);
    for (int i = 0; i < banks; ++i) {
        // The first failure ends the scan. Banks completed before it stay in mBanks, and the count
        // already written then promises more banks than the file holds.
        const int result = BuildBankCacheFile(i, build);
        if (result != 0)
            return result;
    }
    return 0;
}

int PresetTree::BuildBankCacheFile(int bank, bool build)
{
    const Hold hold(mLock);
    // Without build the record stays null, and the null is passed down so that the lower levels
    // only write the cache. The unique_ptr frees a half-built bank on the early returns.
    std::unique_ptr<CBank> record(build ? new CBank(mPluginSpecific) : nullptr);
    const std::string path = bankPath(bank);
    std::string name;
    std::string type;
    if (!readNameFile(JoinPath(mPluginSpecific, path, CCPFileIO::PRESET_NAME), name, &type))
        return CCPFileIO::kCannotOpen;
    const bool factory = type == kFactory;
    writeRecord("BANK", name);
    writeRecord("TYPE", std::string(factory ? kFactory : kUser));
    if (record) {
        record->SetName(name.c_str());
        record->SetWritable(!factory);
    }
    const int subBanks = CBank::GetNbSubBankFile(mPluginSpecific, path);
    writeRecord("NBSB", subBanks);
    // Folders are addressed by number from 0 up, so a gap in the numbering fails at the missing
    // name file and ends the scan.
    for (int m = 0; m < subBanks; ++m) {
        const int result = BuildSubBankCacheFile(record.get(), bank, m);
        if (result != 0)
            return result;
    }
    if (record) {
        // The index is the position the bank is about to take: with two banks in the list it
        // becomes 2.
        record->SetIndex(static_cast<int>(mBanks.size()));
        mBanks.push_back(record.release());
    }
    return 0;
}

int PresetTree::BuildSubBankCacheFile(CBank* bankRecord, int bank, int subBank)
{
    const Hold hold(mLock);
    // The parent record is handed in as a pointer because the bank joins mBanks only after all its
    // sub-banks succeeded.
    std::unique_ptr<CSubBank> record(bankRecord != nullptr ? new CSubBank(mPluginSpecific) : nullptr);
    const std::string path = bankPath(bank);
    const std::string folder = JoinPath(mPluginSpecific, path, NumberedName(CCPFileIO::BANQUE_STRING, subBank));
    std::string name;
    if (!readNameFile(JoinPath(mPluginSpecific, folder, CCPFileIO::BANQUE_NAME), name))
        return CCPFileIO::kCannotOpen;
    writeRecord("SBNK", name);
    if (record)
        record->SetName(name.c_str());
    const int presets = CBank::GetNbPrstFile(mPluginSpecific, path, subBank);
    writeRecord("NBPR", presets);
    for (int k = 0; k < presets; ++k) {
        const int result = BuildPresetCacheFile(bank, record.get(), subBank, k);
        if (result != 0)
            return result;
    }
    // The bank record takes ownership; false because the folder is already on disk and only the
    // record is to be added.
    if (record)
        bankRecord->AddSubBank(record.release(), path, false);
    return 0;
}

int PresetTree::BuildPresetCacheFile(int bank, CSubBank* subBankRecord, int subBank, int preset)
{
    const Hold hold(mLock);
    const std::string path = bankPath(bank);
    const std::string folder = JoinPath(
        mPluginSpecific, JoinPath(mPluginSpecific, path, NumberedName(CCPFileIO::BANQUE_STRING, subBank)),
        NumberedName(CCPFileIO::INSTRUMENT_STRING, preset));
    std::string name;
    if (!readNameFile(JoinPath(mPluginSpecific, folder, CCPFileIO::INSTRUMENT_NAME), name))
        return CCPFileIO::kCannotOpen;
    writeRecord("PRST", name);
    if (subBankRecord != nullptr) {
        auto* record = new CPreset;
        record->SetName(name.c_str());
        subBankRecord->AddPreset(record, path, subBank, false);
    }
    return 0;
}

// --- the reader ----------------------------------------------------------------

int PresetTree::BuildTreeCache(CCPFileIO* file)
{
    const Hold hold(mLock);
    mChunk->SetFile(file);
    std::string version;
    int result = readRecord(mPluginSpecific->productCode.substr(0, 4).c_str(), &version, nullptr);
    if (result != 0)
        return result;
    // At most four characters fit before the terminator; a shorter version such as "12" is closed
    // right after its last character. The value stays even when a later record fails.
    const size_t length = std::min<size_t>(version.size(), 4);
    std::memcpy(mCacheVersion, version.data(), length);
    mCacheVersion[length] = '\0';

    int banks = 0;
    if ((result = readRecord("NBBK", nullptr, &banks)) != 0)
        return result;
    // Counts beyond what the folders can hold are no cache of ours.
    if (banks < 1 || banks > kMaxLevelEntries)
        return kBadCount;
    // A failure part way leaves the banks read so far in mBanks; the caller learns of it only from
    // the result.
    for (int i = 0; i < banks; ++i)
        if ((result = BuildBankCache(i)) != 0)
            return result;
    return 0;
}

int PresetTree::BuildBankCache(int)
{
    const Hold hold(mLock);
    auto record = std::make_unique<CBank>(mPluginSpecific);
    std::string text;
    int result = readRecord("BANK", &text, nullptr);
    if (result != 0)
        return result;
    record->SetName(text.c_str());
    // The TYPE result is ignored, so the bank's name must be cleared first: otherwise a bank named
    // "FACTORY" whose type could not be read would become a factory bank. An empty text makes the
    // bank writable.
    text.clear();
    readRecord("TYPE", &text, nullptr);
    record->SetWritable(text != kFactory);
    int subBanks = 0;
    if ((result = readRecord("NBSB", nullptr, &subBanks)) != 0)
        return result;
    // Checked before the loop so that a damaged count cannot drive it. A count of 0 is refused as
    // well, because each level is expected to hold at least one entry.
    if (subBanks < 1 || subBanks > kMaxLevelEntries)
        return kBadCount;
    for (int m = 0; m < subBanks; ++m)
        if ((result = BuildSubBankCache(record.get())) != 0)
            return result;
    record->SetIndex(static_cast<int>(mBanks.size()));
    mBanks.push_back(record.release());
    return 0;
}

int PresetTree::BuildSubBankCache(CBank* bankRecord)
{
    const Hold hold(mLock);
    auto record = std::make_unique<CSubBank>(mPluginSpecific);
    std::string name;
    int result = readRecord("SBNK", &name, nullptr);
    if (result != 0)
        return result;
    record->SetName(name.c_str());
    int presets = 0;
    if ((result = readRecord("NBPR", nullptr, &presets)) != 0)
        return result;
    if (presets < 1 || presets > kMaxLevelEntries)
        return kBadCount;
    for (int k = 0; k < presets; ++k)
        if ((result = BuildPresetCache(record.get())) != 0)
            return result;
    bankRecord->AddSubBank(record.release(), bankPath(bankRecord->GetIndex()), false);
    return 0;
}

int PresetTree::BuildPresetCache(CSubBank* subBankRecord)
{
    const Hold hold(mLock);
    std::string name;
    const int result = readRecord("PRST", &name, nullptr);
    if (result != 0)
        return result;
    auto* record = new CPreset;
    record->SetName(name.c_str());
    subBankRecord->AddPreset(record, std::string(), subBankRecord->GetIndex(), false);
    return 0;
}

int PresetTree::BuildTreeCache()
{
    const Hold hold(mLock);
    if (mPluginSpecific->treeCacheFile.empty())
        return -1;
    auto io = newFileIO(mPluginSpecific);
    // A forced rebuild skips the open altogether. A cache that does not open leads to the scan,
    // but one that opens and then fails returns its error without scanning, possibly with some
    // banks already added.
    if (!mRebuild && io->Open(mPluginSpecific->treeCacheFile.c_str(), "rb") == 0) {
        const int result = BuildTreeCache(io.get());
        io->Close();
        return result;
    }
    return BuildTreeFile(true);
}
