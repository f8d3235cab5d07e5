// Bank files: a whole bank, one sub-bank or one preset as a stream of tagged
// records, written from the folders on disk and read back into a new bank.
// A bank file comes from anyone, so everything read is bounded and checked
// before it becomes a name, a line or a file.
#include "presets/CBank.h"

#include "common/PluginSpecific.h"
#include "presets/CCPFileIO.h"
#include "presets/CChunk.h"
#include "presets/CPreset.h"
#include "presets/CSubBank.h"
#include "presets/LibraryFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// Marks content that was read but breaks a limit or naming rule here, whereas kFailed mostly
// stands for a file or folder operation that did not work.
constexpr int kRefused = -5;
constexpr int kFailed = -1;
constexpr int kMaxText = CChunk::kMaxPayload - 1;  // the work buffer keeps a terminator
constexpr int kMaxWord = 255;
constexpr int kMaxPatches = 64;
constexpr int kMaxPairs = 1024;
constexpr size_t kMaxTextFile = 1 << 20;
// The name is fixed, so the next import finds and removes whatever an interrupted one left behind.
constexpr const char* kWorkFolder = ".importing";

// Pairs and the records below form the tree both directions share: export fills it from the
// folders and then writes it out, import fills it from the file and then creates folders. The
// pairs sit in a vector, not a map, so their order and repeated keys survive.
struct Pair {
    std::string key, value;
};
struct PatchRecord {
    std::string name;
    std::vector<Pair> pairs;
};
struct PresetRecord {
    std::string name;
    std::vector<Pair> pairs;
    std::vector<PatchRecord> patches;
};
struct SubBankRecord {
    std::string name;
    std::vector<PresetRecord> presets;
};

// Returned by reference, so SetImportAlert replaces the stored handler itself. The default shows
// its box only when a JUCE message manager already exists; a program without one gets no box and
// none is created for it.
CBank::AlertSeam& importAlert()
{
    static CBank::AlertSeam alert = [](const char* title, const char* message) {
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, title, message);
    };
    return alert;
}

std::unique_ptr<CCPFileIO> newIO(PluginSpecific* specific)
{
    return std::unique_ptr<CCPFileIO>(CCPFileIO::GetFileIO(specific));
}

// Fails only when the file cannot be opened. Text beyond kMaxTextFile, 1048576 bytes, is left
// unread and the call still returns 0.
int readTextFile(PluginSpecific* specific, const std::string& path, std::string& text)
{
    auto io = newIO(specific);
    if (io->Open(path.c_str(), "rb") != 0)
        return kFailed;
    text.clear();
    // Reads come whole or not at all, so the text arrives byte by byte. A NUL
    // ends it, as it ends the library's own scans (name files end in one).
    char byte = 0;
    while (text.size() < kMaxTextFile && io->Read(&byte, 1, 1) == 1 && byte != '\0')
        text += byte;
    io->Close();
    return 0;
}

int writeTextFile(PluginSpecific* specific, const std::string& path, const std::string& text)
{
    auto io = newIO(specific);
    if (io->Open(path.c_str(), "wb") != 0)
        return kFailed;
    // Write reports success as 0, unlike Read, which returns the number of items. An empty text
    // skips the write and still leaves an empty file.
    const bool written = text.empty() || io->Write(text.data(), 1, static_cast<int>(text.size())) == 0;
    // Close stands first in the condition so that it runs even after a failed write.
    return io->Close() == 0 && written ? 0 : kFailed;
}

bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The words of a text file, each with whether it starts a line's first word.
std::vector<std::pair<std::string, bool>> wordsOf(const std::string& text)
{
    std::vector<std::pair<std::string, bool>> words;
    // Stays true across blanks once a newline was seen, so in "a 1\n  b 2" the indented "b" still
    // counts as the first word of its line. A carriage return alone does not set it.
    bool lineStart = true;
    for (size_t i = 0; i < text.size();) {
        if (isBlank(text[i])) {
            lineStart = lineStart || text[i] == '\n';
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !isBlank(text[end]))
            ++end;
        words.emplace_back(text.substr(i, end - i), lineStart);
        lineStart = false;
        i = end;
    }
    return words;
}

std::string firstWord(const std::string& text)
{
    const auto words = wordsOf(text);
    return words.empty() ? std::string() : words.front().first;
}

// Key and value pairs; "Nom" or a word starting with "#" skips the rest of
// its line while no pair has been read (always, with headersAnywhere). A
// key without a value is dropped, or refused when oddRefused.
int pairsOf(const std::string& text, bool headersAnywhere, bool oddRefused, std::vector<Pair>& pairs)
{
    const auto words = wordsOf(text);
    for (size_t i = 0; i < words.size();) {
        const std::string& word = words[i].first;
        // Words are never empty, so word[0] is there to test. With "Nom Piano\ncutoff 64", "Nom"
        // and the rest of its line are skipped and the one pair is cutoff and 64. Unless
        // headersAnywhere is set, a later key starting with "#" is an ordinary key.
        if ((headersAnywhere || pairs.empty()) && (word == "Nom" || word[0] == '#')) {
            ++i;
            while (i < words.size() && !words[i].second)
                ++i;
            continue;
        }
        // Pairs are taken across line ends, so only the very last word of the text can lack a
        // value.
        if (i + 1 >= words.size())
            return oddRefused ? kFailed : 0;
        pairs.push_back({word, words[i + 1].first});
        i += 2;
    }
    return 0;
}

// Ignores case, so "patch1" and "Patch" both pass and "Patc" is too short. The cast is needed
// because toupper is undefined for negative char values.
bool startsWithPatch(const std::string& name)
{
    if (name.size() < 5)
        return false;
    for (size_t i = 0; i < 5; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "PATCH"[i])
            return false;
    return true;
}

// The lower bound of 33 keeps out the space, control characters and NUL, so an accepted word comes
// back as exactly one word from wordsOf. Callers choose the upper bound.
bool isWord(const std::string& text, size_t maxLength, unsigned char highest)
{
    if (text.empty() || text.size() > maxLength)
        return false;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 33 || byte > highest)
            return false;
    }
    return true;
}

// At most 23 bytes, none above 'z' (122), which also bars the braces, the bar and the tilde. The
// slash is refused separately because it lies inside that range.
bool isLibraryName(const std::string& name)
{
    return isWord(name, 23, 122) && name.find('/') == std::string::npos;
}

// Import uses this name directly as a file name. Without separators it stays inside the preset's
// folder, the PATCH prefix rules out "." and "..", and the two fixed names are refused because
// import writes those files itself.
bool isPatchFileName(const std::string& name)
{
    return isWord(name, kMaxWord, 126) && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           startsWithPatch(name) && name != CCPFileIO::INSTRUMENT_NAME && name != CCPFileIO::PARAMETERS_NAME;
}

// The reverse of pairsOf: cutoff and 64 become "cutoff 64\n". It relies on keys and values holding
// no blanks, which RecordReader::pairs has checked.
std::string pairLines(const std::vector<Pair>& pairs)
{
    std::string text;
    for (const Pair& pair : pairs)
        text += pair.key + " " + pair.value + "\n";
    return text;
}

// Remembers the first error and turns each later call into a no-op, so ExportRecords can write the
// whole tree without testing every step and ask result() once at the end.
class RecordWriter {
public:
    explicit RecordWriter(CChunk& chunk) : mChunk(chunk) {}
    void text(const char* id, const std::string& payload)
    {
        // The size is checked before it is narrowed to 16 bits below; a longer payload would
        // otherwise be written with a wrong length.
        if (mResult == 0 && payload.size() > static_cast<size_t>(CChunk::kMaxPayload))
            mResult = CChunk::kPayloadTooLong;
        if (mResult == 0)
            mResult = mChunk.SetID(id);
        if (mResult == 0)
            mResult = mChunk.SetDatas(payload.data(), static_cast<uint16_t>(payload.size()));
        if (mResult == 0)
            mResult = mChunk.Write();
    }
    void number(const char* id, int value)
    {
        char digits[16];
        // Pads to at least two digits: 7 gives "07", 64 gives "64" and 1024 gives "1024".
        std::snprintf(digits, sizeof digits, "%.2d", value);
        text(id, digits);
    }
    // The count goes first because the reader uses it to know how many PARA and PARV records to
    // expect.
    void pairs(const std::vector<Pair>& list)
    {
        number("NBPA", static_cast<int>(list.size()));
        for (const Pair& pair : list) {
            text("PARA", pair.key);
            text("PARV", pair.value);
            mChunk.Flush();
        }
    }
    int result() const { return mResult; }

private:
    CChunk& mChunk;
    int mResult = 0;
};

// Passes on the chunk's own error codes unchanged and adds kRefused for content outside the
// limits. Every method returns 0 on success, and callers stop at the first other value.
class RecordReader {
public:
    explicit RecordReader(CChunk& chunk) : mChunk(chunk) {}
    int text(const char* id, std::string& out)
    {
        const int result = mChunk.Read(id);
        if (result != 0)
            return result;
        // Checked before the copy, so the text and its terminator fit the buffer. The strlen
        // comparison after it depends on nothing having been cut off.
        if (mChunk.GetLength() > kMaxText)
            return kRefused;
        char buffer[CChunk::kMaxPayload + 1];
        mChunk.GetStringValue(buffer, sizeof buffer);
        if (std::strlen(buffer) != mChunk.GetLength())
            return kRefused;  // a NUL inside: the name would not be the one written
        out.assign(buffer, mChunk.GetLength());
        return 0;
    }
    int count(const char* id, int lowest, int highest, int& value)
    {
        const int result = mChunk.Read(id);
        if (result != 0)
            return result;
        // Starts just below the range, so if GetIntValue stores nothing the test below refuses the
        // record. For NBSB, whose lowest value is 1, that start is 0.
        value = lowest - 1;
        mChunk.GetIntValue(&value);
        return value < lowest || value > highest ? kRefused : 0;
    }
    int name(const char* id, std::string& out)
    {
        const int result = text(id, out);
        if (result != 0)
            return result;
        // The check runs on the converted name, since that is the one that gets stored and
        // written.
        out = LibraryName(out.c_str());
        return isLibraryName(out) ? 0 : kRefused;
    }
    int pairs(std::vector<Pair>& list)
    {
        int count = 0;
        // Needs this-> because the local variable count hides the method.
        int result = this->count("NBPA", 0, kMaxPairs, count);
        for (int n = 0; result == 0 && n < count; ++n) {
            Pair pair;
            result = text("PARA", pair.key);
            if (result == 0)
                result = text("PARV", pair.value);
            // Keys and values are later written as blank-separated words, so an empty one or one
            // with a blank inside would shift every pair after it. An "@ATTR" value must also
            // contain "=".
            if (result == 0 && (!isWord(pair.key, kMaxWord, 255) || !isWord(pair.value, kMaxWord, 255) ||
                                (pair.key == "@ATTR" && pair.value.find('=') == std::string::npos)))
                result = kRefused;
            if (result == 0)
                list.push_back(std::move(pair));
        }
        return result;
    }

private:
    CChunk& mChunk;
};

// Reads depth first: the sub-bank count, then for each sub-bank its name and preset count, for
// each preset its name, pairs and patch count, and for each patch its name and pairs. An entry
// joins its parent only once it is complete, and the first error ends all loops.
int readBankRecords(RecordReader& reader, std::vector<SubBankRecord>& subBanks)
{
    int subBankCount = 0;
    // A bank needs at least one sub-bank, and a sub-bank at least one preset, while a preset may
    // have no patches. The upper limits bound how much a file can make the import allocate and
    // create.
    int result = reader.count("NBSB", 1, kMaxLevelEntries, subBankCount);
    for (int m = 0; result == 0 && m < subBankCount; ++m) {
        SubBankRecord subBank;
        int presetCount = 0;
        result = reader.name("SBNK", subBank.name);
        if (result == 0)
            result = reader.count("NBPR", 1, kMaxLevelEntries, presetCount);
        for (int k = 0; result == 0 && k < presetCount; ++k) {
            PresetRecord preset;
            int patchCount = 0;
            result = reader.name("PRST", preset.name);
            if (result == 0)
                result = reader.pairs(preset.pairs);
            if (result == 0)
                result = reader.count("NBPT", 0, kMaxPatches, patchCount);
            for (int t = 0; result == 0 && t < patchCount; ++t) {
                PatchRecord patch;
                result = reader.text("PATC", patch.name);
                if (result == 0 && !isPatchFileName(patch.name))
                    result = kRefused;
                for (const PatchRecord& earlier : preset.patches)
                    if (result == 0 && earlier.name == patch.name)
                        result = kRefused;  // the second would overwrite the first
                if (result == 0)
                    result = reader.pairs(patch.pairs);
                if (result == 0)
                    preset.patches.push_back(std::move(patch));
            }
            if (result == 0)
                subBank.presets.push_back(std::move(preset));
        }
        if (result == 0)
            subBanks.push_back(std::move(subBank));
    }
    return result;
}

}  // namespace

void CBank::SetImportAlert(AlertSeam alert)
{
    importAlert() = std::move(alert);
}

// Every nonzero result of ExportRecords passes through here, so its early returns need no cleanup
// of the file. After success the file is flushed but not closed here.
int CBank::ExportBank(CCPFileIO* file, int mode, const std::string& root, int bank, int subBank, int preset)
{
    if (file == nullptr)
        return CChunk::kMissingArgument;
    // A failed export leaves the chosen file as it was, never half written.
    const int result = ExportRecords(file, mode, root, bank, subBank, preset);
    if (result != 0)
        file->Abandon();
    return result;
}

// Whole-bank mode ignores subBank and preset, single-preset mode uses both, and the mode between
// them uses subBank and takes all its presets.
int CBank::ExportRecords(CCPFileIO* file, int mode, const std::string& root, int bank, int subBank, int preset)
{
    if (mode < kExportBank || mode > kExportPreset)
        return CChunk::kMissingArgument;
    PluginSpecific* specific = mPluginSpecific;
    const std::string bankPath = JoinPath(specific, root, NumberedName(CCPFileIO::FICHIER_STRING, bank));
    CChunk chunk;
    int result = chunk.SetFile(file);
    if (result != 0)
        return result;

    // Everything is read before the first record is written, so a missing
    // file leaves the chosen file untouched.
    std::string text;
    if ((result = readTextFile(specific, JoinPath(specific, bankPath, CCPFileIO::PRESET_NAME), text)) != 0)
        return result;
    const std::string bankName = firstWord(text);

    std::vector<int> subBankNumbers;
    // Folders are taken to be numbered from 0 without gaps, so a count of 3 means sub-banks 0, 1
    // and 2.
    if (mode == kExportBank)
        for (int m = 0; m < GetNbSubBankFile(specific, bankPath); ++m)
            subBankNumbers.push_back(m);
    else
        subBankNumbers.push_back(subBank);

    std::vector<SubBankRecord> subBanks;
    auto io = newIO(specific);
    for (int m : subBankNumbers) {
        const std::string subBankPath = JoinPath(specific, bankPath, NumberedName(CCPFileIO::BANQUE_STRING, m));
        SubBankRecord record;
        if ((result = readTextFile(specific, JoinPath(specific, subBankPath, CCPFileIO::BANQUE_NAME), text)) != 0)
            return result;
        record.name = firstWord(text);
        std::vector<int> presetNumbers;
        if (mode == kExportPreset)
            presetNumbers.push_back(preset);
        else
            for (int k = 0; k < GetNbPrstFile(specific, bankPath, m); ++k)
                presetNumbers.push_back(k);
        for (int k : presetNumbers) {
            const std::string presetPath = JoinPath(specific, subBankPath,
                                                    NumberedName(CCPFileIO::INSTRUMENT_STRING, k));
            PresetRecord presetRecord;
            if ((result = readTextFile(specific, JoinPath(specific, presetPath, CCPFileIO::INSTRUMENT_NAME), text)) !=
                0)
                return result;
            presetRecord.name = firstWord(text);
            if ((result = readTextFile(specific, JoinPath(specific, presetPath, CCPFileIO::PARAMETERS_NAME), text)) !=
                0)
                return result;
            // The result can be ignored: with oddRefused false, pairsOf always returns 0 and drops
            // a trailing key.
            pairsOf(text, true, false, presetRecord.pairs);
            // Every "PATCH" file, however many files the folder holds.
            for (const std::string& entry : ListEntries(*io, presetPath)) {
                if (!startsWithPatch(entry))
                    continue;
                PatchRecord patch{entry, {}};
                if ((result = readTextFile(specific, JoinPath(specific, presetPath, entry), text)) != 0)
                    return result;
                // Stricter than the parameters file above: a patch file ending in a key without a
                // value stops the export.
                if ((result = pairsOf(text, false, true, patch.pairs)) != 0)
                    return result;
                presetRecord.patches.push_back(std::move(patch));
            }
            record.presets.push_back(std::move(presetRecord));
        }
        subBanks.push_back(std::move(record));
    }

    // The order of records from here on must match what ImportBank and readBankRecords expect,
    // with each count ahead of its entries.
    RecordWriter writer(chunk);
    writer.text(specific->productCode.substr(0, 4).c_str(), std::string(GetVersion()));
    writer.text("BANK", bankName);
    writer.number("NBSB", static_cast<int>(subBanks.size()));
    for (const SubBankRecord& record : subBanks) {
        writer.text("SBNK", record.name);
        writer.number("NBPR", static_cast<int>(record.presets.size()));
        for (const PresetRecord& presetRecord : record.presets) {
            writer.text("PRST", presetRecord.name);
            writer.pairs(presetRecord.pairs);
            writer.number("NBPT", static_cast<int>(presetRecord.patches.size()));
            for (const PatchRecord& patch : presetRecord.patches) {
                writer.text("PATC", patch.name);
                writer.pairs(patch.pairs);
            }
        }
    }
    if (writer.result() != 0)
        return writer.result();
    // The status is asked for after the flush, so an error raised by the flush still fails the
    // export.
    file->Flush();
    return file->GetStatus() == 0 ? 0 : CChunk::kWriteFailed;
}

// Works in stages: read and check the whole file in memory, choose a number, build the folders,
// rename them into place, and only then change this object. A failure before the last stage leaves
// the bank's name, index and sub-banks as they were. A negative number asks for the first free
// one.
int CBank::ImportBank(const std::string& root, CCPFileIO* file, int number)
{
    if (file == nullptr)
        return CChunk::kMissingArgument;
    PluginSpecific* specific = mPluginSpecific;
    CChunk chunk;
    int result = chunk.SetFile(file);
    if (result != 0)
        return result;
    RecordReader reader(chunk);

    std::string version, bankName;
    std::vector<SubBankRecord> subBanks;
    result = reader.text("VERS", version);
    if (result == 0) {
        result = chunk.Read("BANK");
        if (result == 0 && !chunk.IsIdCorrect())
            result = kFailed;
    }
    // The bank name is read without RecordReader::name because its tag is checked as well, so the
    // length and NUL checks are repeated here.
    if (result == 0 && chunk.GetLength() > kMaxText)
        result = kRefused;
    if (result == 0) {
        char buffer[CChunk::kMaxPayload + 1];
        chunk.GetStringValue(buffer, sizeof buffer);
        bankName = LibraryName(buffer);
        // The length is compared with the raw buffer, not with bankName, because LibraryName may
        // have changed the text.
        if (std::strlen(buffer) != chunk.GetLength() || !isLibraryName(bankName))
            result = kRefused;
    }
    if (result == 0)
        result = readBankRecords(reader, subBanks);
    // Only unreadable or refused content raises the alert; later folder failures just return
    // kFailed.
    if (result != 0) {
        importAlert()("Import failed", "Your file seems to be corrupted !");
        return result;
    }

    // The number asked for, or the first free one; a folder of that name
    // without a bank name is somebody's data, so the import stops rather than
    // write into it.
    int n = number;
    // With banks 0 and 1 present, n becomes 2. When all numbers are taken, n ends at
    // kMaxLevelEntries, which the test below turns into a failure.
    if (n < 0)
        for (n = 0; n < kMaxLevelEntries && IsBankExisting(specific, n) == 0;)
            ++n;
    const std::string folderName = NumberedName(CCPFileIO::FICHIER_STRING, n);
    auto io = newIO(specific);
    if (n >= kMaxLevelEntries || HasEntry(*io, root, folderName))
        return kFailed;

    // Built whole in a hidden folder and renamed into place last, so a failure
    // or a crash never leaves half a bank in the library.
    if (RemoveFolderWhole(specific, root, kWorkFolder) != 0 || io->Mkdir(root.c_str(), kWorkFolder) != 0)
        return kFailed;
    const std::string work = JoinPath(specific, root, kWorkFolder);
    result = writeTextFile(specific, JoinPath(specific, work, CCPFileIO::PRESET_NAME), bankName);
    // Folders are numbered by position from 0, whatever numbers they had when exported. The result
    // test in each loop stops the work at the first failure.
    for (size_t m = 0; result == 0 && m < subBanks.size(); ++m) {
        const std::string subBankName = NumberedName(CCPFileIO::BANQUE_STRING, static_cast<int>(m));
        const std::string subBankPath = JoinPath(specific, work, subBankName);
        result = io->Mkdir(work.c_str(), subBankName.c_str()) == 0 ? 0 : kFailed;
        if (result == 0)
            result = writeTextFile(specific, JoinPath(specific, subBankPath, CCPFileIO::BANQUE_NAME), subBanks[m].name);
        const auto& presets = subBanks[m].presets;
        for (size_t k = 0; result == 0 && k < presets.size(); ++k) {
            const std::string presetName = NumberedName(CCPFileIO::INSTRUMENT_STRING, static_cast<int>(k));
            const std::string presetPath = JoinPath(specific, subBankPath, presetName);
            result = io->Mkdir(subBankPath.c_str(), presetName.c_str()) == 0 ? 0 : kFailed;
            if (result == 0)
                result = writeTextFile(specific, JoinPath(specific, presetPath, CCPFileIO::INSTRUMENT_NAME),
                                       presets[k].name);
            if (result == 0)
                result = writeTextFile(specific, JoinPath(specific, presetPath, CCPFileIO::PARAMETERS_NAME),
                                       pairLines(presets[k].pairs));
            for (size_t t = 0; result == 0 && t < presets[k].patches.size(); ++t)
                result = writeTextFile(specific, JoinPath(specific, presetPath, presets[k].patches[t].name),
                                       pairLines(presets[k].patches[t].pairs));
        }
    }
    // This rename is the point where the bank appears in the library; before it, everything lies
    // in the work folder.
    if (result == 0)
        result = io->Rename(root.c_str(), kWorkFolder, folderName.c_str()) == 0 ? 0 : kFailed;
    if (result != 0) {
        RemoveFolderWhole(specific, root, kWorkFolder);
        return kFailed;
    }
    SetName(bankName.c_str());
    SetVersion(version.c_str());
    SetIndex(n);
    SetWritable(true);
    const std::string bankPath = BankPath(specific, n);
    // The objects mirror the folders just written, so both Add calls get false and create nothing
    // on disk. This bank then owns the new sub-banks.
    for (const SubBankRecord& record : subBanks) {
        auto* subBank = new CSubBank(specific);
        subBank->SetName(record.name.c_str());
        for (const PresetRecord& presetRecord : record.presets) {
            auto* preset = new CPreset;
            preset->SetName(presetRecord.name.c_str());
            // The sub-bank is not in the list yet, so GetNbSubBank() is the index AddSubBank will
            // give it below.
            subBank->AddPreset(preset, bankPath, GetNbSubBank(), false);
        }
        AddSubBank(subBank, bankPath, false);
    }
    return 0;
}
