/*
 * Turns the preset library into map entries with their feature vectors, and moves the entries to
 * and from a text file. buildCache walks the presets through the live instrument and leaves the
 * entries in walk order, still without places. The scaling that turns vectors into points happens
 * outside this class; updateCache then matches the points back by that same order and saves.
 * loadCache is the other way in, for a table saved earlier. formatLine and parseLine are two
 * halves of one line format, so a change to either needs the other.
 */
#include "browser/CPresetCache.h"

#include "core/BusyCounterScope.h"
#include "core/ISoundMapSupport.h"
#include "presets/CCPFileIO.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

// buildCache reads these while it walks, so a changed weight shows in the vectors only after the
// next build.
float CPresetCache::sWeights[4] = {1.0f, 10.0f, 7.0f, 2.0f};

namespace {

constexpr int kCategories = 12;
constexpr float kCategoryPartScale = 7.0f;
constexpr float kMapEdge = 1023.0f;
// A real line holds two names of at most 23 bytes; longer ones are cut when read.
constexpr int kLineBuffer = 1024;

// The array's size comes from its type, so the cut follows the field: with 24 bytes, a 30-byte
// source keeps 23 and the last byte ends the string. The source needs no terminator, as length
// alone bounds the copy.
template <size_t N>
void copyName(char (&target)[N], const char* source, size_t length)
{
    const size_t kept = std::min(length, N - 1);
    std::memcpy(target, source, kept);
    target[kept] = '\0';
}

// Weighs only the part appended last: the caller notes the vector's size before appending and
// passes it as first.
void scaleFrom(std::vector<float>& vector, size_t first, float weight)
{
    for (size_t i = first; i < vector.size(); ++i)
        vector[i] *= weight;
}

// Scientific form with six decimals in any locale: 512.5 becomes "5.125000e+02". to_chars writes
// no terminator, so result.ptr marks the end of the text.
void appendNumber(std::string& line, double value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::scientific, 6);
    line.append(text, result.ptr);
}

// One comma-terminated number at position; moves position past the comma.
template <typename Number>
bool takeNumber(const std::string& line, size_t& position, Number& value)
{
    const char* first = line.data() + position;
    const char* last = line.data() + line.size();
    // from_chars refuses a leading plus sign, so it is stepped over for floating-point numbers; an
    // integer written with one fails.
    if (first < last && *first == '+' && std::is_floating_point_v<Number>)
        ++first;
    const auto result = std::from_chars(first, last, value);
    // The number must run right up to a comma. Read as an integer, "12," passes, while "1.5," and
    // a "12" that ends the line fail and leave position where it was.
    if (result.ec != std::errc() || result.ptr == last || *result.ptr != ',')
        return false;
    position = static_cast<size_t>(result.ptr - line.data()) + 1;
    return true;
}

}  // namespace

namespace {

// The walk loads every preset into the live instrument: when it ends, however
// it ends, the preset that was selected is selected again and the sound the
// musician had (edits included) is put back whole, byte for byte.
class LiveSoundKeeper {
public:
    explicit LiveSoundKeeper(ISoundMapSupport* support)
        : mSupport(support), mSelected(support->getSelectedPresetID()), mSound(support->getCurrentChunk())
    {
    }
    ~LiveSoundKeeper()
    {
        // Loading a preset overwrites the live sound, so the saved chunk has to go in second. An
        // exception leaving a destructor would end the program, hence the catch. An id of -1 means
        // that no preset was selected.
        try {
            if (mSelected != -1)
                mSupport->loadPreset(mSelected);
            mSupport->setChunk(&mSound);
        } catch (...) {
        }
    }
    LiveSoundKeeper(const LiveSoundKeeper&) = delete;
    LiveSoundKeeper& operator=(const LiveSoundKeeper&) = delete;

private:
    ISoundMapSupport* mSupport;
    int mSelected;
    ParamProgramme mSound;
};

}  // namespace

bool CPresetCache::buildCache(ISoundMapSupport* support, FeatureVectors& features, const CancelCheck& cancelled)
{
    const BusyCounterScope busy(support->getProcessLock());
    // Declared after busy and therefore destroyed before it: the sound is put back while the
    // counter is still raised.
    const LiveSoundKeeper keeper(support);
    mEntries.clear();
    for (int id = support->getNextPresetID(-1); id != -1; id = support->getNextPresetID(id)) {
        // A cancelled walk leaves the entries and vectors gathered so far, so after false neither
        // covers the whole library.
        if (cancelled && cancelled())
            return false;
        support->loadPreset(id);
        const int category = support->getPresetInstrument(id);

        std::vector<float> vector;
        // The vector is laid out as twelve category values, then matrix cells, then parameters,
        // each part weighted on its own. With the initial weights the category's value is 7 * 1 =
        // 7, the cells are scaled by 2 and the parameters by 7.
        buildInstContrib(category, kCategoryPartScale * sWeights[0], vector);
        // Normalising works on this local programme, which both vector parts below are read from.
        ParamProgramme programme = support->getCurrentChunk();
        programme.normalizeV1();
        size_t first = vector.size();
        support->getMatrixCellVector(vector, &programme);
        scaleFrom(vector, first, sWeights[3]);
        first = vector.size();
        support->getPresetVector(vector, &programme);
        scaleFrom(vector, first, sWeights[2]);

        features.push_back(std::move(vector));
        mEntries.push_back(makeEntry(support, id, category));
    }
    return true;
}

bool CPresetCache::updateCache(ISoundMapSupport* support, const std::vector<MapPoint>& points)
{
    // Ids are not compared: point k belongs to entry k only while the library still walks in the
    // order buildCache saw. Entries beyond the last point keep the place they had.
    size_t k = 0;
    for (int id = support->getNextPresetID(-1); id != -1 && k < mEntries.size() && k < points.size();
         id = support->getNextPresetID(id), ++k) {
        mEntries[k].x = points[k].x;
        mEntries[k].y = points[k].y;
    }
    return saveCache(support->getDefPresetCacheFName().c_str(), support->getPluginSpecific());
}

std::string CPresetCache::formatLine(const CPresetCacheEntry& entry)
{
    std::string line = std::to_string(entry.id) + "," + std::to_string(entry.category) + ",";
    appendNumber(line, entry.x);
    line += ",";
    appendNumber(line, entry.y);
    line += entry.flagA != 0 ? ",1" : ",0";
    line += entry.flagB != 0 ? ",1," : ",0,";
    // The field's size bounds the search for the terminator, so a name that fills its array is not
    // read past the end.
    line.append(entry.name, strnlen(entry.name, sizeof(entry.name)));
    line += ",";
    line.append(entry.author, strnlen(entry.author, sizeof(entry.author)));
    line += "\n";
    return line;
}

// Works on a local entry and assigns it last, so a refused line leaves the caller's entry
// untouched.
bool CPresetCache::parseLine(const std::string& line, CPresetCacheEntry& entry)
{
    CPresetCacheEntry parsed;
    size_t position = 0;
    int flagA = 0, flagB = 0;
    if (!takeNumber(line, position, parsed.id) || !takeNumber(line, position, parsed.category) ||
        !takeNumber(line, position, parsed.x) || !takeNumber(line, position, parsed.y) ||
        !takeNumber(line, position, flagA) || !takeNumber(line, position, flagB))
        return false;
    // The map and the picture index their colours and places by these.
    if (parsed.category < 0 || parsed.category >= kCategories || !std::isfinite(parsed.x) || !std::isfinite(parsed.y))
        return false;
    // Places off the map are pulled to its edge: 1030 becomes 1023. The finite check has to come
    // first, because clamp passes NaN through.
    parsed.x = std::clamp(parsed.x, 0.0f, kMapEdge);
    parsed.y = std::clamp(parsed.y, 0.0f, kMapEdge);
    parsed.flagA = flagA != 0;
    parsed.flagB = flagB != 0;

    // The first comma after the flags ends the name, and the rest of the line is the author.
    // Without a comma the whole rest is the name and the author keeps its default.
    const size_t comma = line.find(',', position);
    if (comma == std::string::npos) {
        copyName(parsed.name, line.data() + position, line.size() - position);
    } else {
        copyName(parsed.name, line.data() + position, comma - position);
        copyName(parsed.author, line.data() + comma + 1, line.size() - comma - 1);
    }
    entry = parsed;
    return true;
}

bool CPresetCache::saveCache(const char* relativePath, PluginSpecific* pluginSpecific) const
{
    std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(pluginSpecific));
    if (file == nullptr || file->Open(relativePath, "w") != 0)
        return false;
    for (const CPresetCacheEntry& entry : mEntries) {
        const std::string line = formatLine(entry);
        if (file->Write(line.data(), static_cast<int>(line.size()), 1) != 0) {
            // Closing would put the cut file in place of the old one.
            file->Abandon();
            return false;
        }
    }
    // The new file takes the old one's place at Close, so its result decides whether the save
    // worked.
    return file->Close() == 0;
}

void CPresetCache::loadCache(const char* relativePath, PluginSpecific* pluginSpecific)
{
    std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(pluginSpecific));
    if (file == nullptr || file->Open(relativePath, "r") != 0)
        return;
    // Cleared only once the file is open, which is what keeps the old entries when opening fails.
    mEntries.clear();
    std::vector<char> buffer(kLineBuffer);
    while (!file->IsEof()) {
        if (file->Gets(kLineBuffer, buffer.data()) != 0)
            break;
        // A line that does not parse is skipped and reading goes on, so one bad line costs one
        // preset.
        CPresetCacheEntry entry;
        if (parseLine(std::string(buffer.data()), entry))
            mEntries.push_back(entry);
    }
    file->Close();
}

// Searches from the front. The pointer leads into mEntries and holds only until the table is
// rebuilt, reloaded or resized.
const CPresetCacheEntry* CPresetCache::lookupEntry(int id) const
{
    for (const CPresetCacheEntry& entry : mEntries)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

// Leaves place and flags at their defaults; updateCache fills in the place later. The names end at
// the first zero byte, even one inside the string.
CPresetCacheEntry CPresetCache::makeEntry(ISoundMapSupport* support, int id, int category)
{
    CPresetCacheEntry entry;
    entry.id = id;
    entry.category = category;
    const std::string name = support->getPresetName(id);
    const std::string author = support->getPresetAuthor(id);
    copyName(entry.name, name.data(), strnlen(name.c_str(), name.size()));
    copyName(entry.author, author.data(), strnlen(author.c_str(), author.size()));
    return entry;
}

juce::Image CPresetCache::createBackground(const CancelCheck& cancelled) const
{
    return createMapBackground(mEntries, cancelled);
}

bool CPresetCache::computeBackImage(ISoundMapSupport* support, const CancelCheck& cancelled) const
{
    return writeMapBackground(mEntries, support->getPluginSpecific(), support->getDefMapImageFName(false).c_str(),
                              cancelled);
}

// Appends rather than replaces. Category 2 with weight 7 gives 0, 0, 7 and nine more zeros; a
// category outside 0 to 11 gives twelve zeros, so the vector's length never depends on it.
void CPresetCache::buildInstContrib(int category, float weight, std::vector<float>& vector)
{
    const size_t first = vector.size();
    vector.resize(first + kCategories, 0.0f);
    if (category >= 0 && category < kCategories)
        vector[first + static_cast<size_t>(category)] = weight;
}

std::string CPresetCache::buildInstHeader()
{
    std::string header;
    for (int i = 0; i < kCategories; ++i) {
        // A quoted name such as "InstDim11" takes 11 characters and the terminator, which fits in
        // 16.
        char name[16];
        std::snprintf(name, sizeof(name), "\"InstDim%02d\"", i);
        header += (i > 0 ? ", " : "") + std::string(name);
    }
    return header;
}

void CPresetCache::testRandomFill()
{
    mEntries.clear();
    for (int i = 0; i < 100; ++i) {
        CPresetCacheEntry entry;
        entry.x = static_cast<float>(std::rand() / 2147483648.0 * 1023);
        entry.y = static_cast<float>(std::rand() / 2147483648.0 * 1023);
        entry.category = static_cast<int>(std::rand() / 2147483648.0 * 11);
        mEntries.push_back(entry);
    }
}
