/*
 * Shows the cache's presets as a sortable table filtered by category, and passes the user's picks
 * to the selector. The rows are pointers into the cache's own entries, so setPresetCache must be
 * called again whenever those entries are rebuilt or reloaded. A new cache, filter or sort order
 * goes through rebuildList, which filters, sorts and refreshes the table. The highlight follows
 * mCurrent and not the table's own selection; highlightPreset sets it from outside, pickRow from a
 * click or key.
 */
#include "browser/CPresetListComponent.h"

#include "browser/CMapLookAndFeel.h"
#include "browser/CPresetCache.h"
#include "browser/IPresetSelector.h"
#include "browser/NameText.h"
#include "browser/PresetMapButton.h"
#include "browser/SnapshotPoints.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kCategories = 12;
// Twelve set bits, 0xFFF: bit i stands for category i.
constexpr int kAllCategories = (1 << kCategories) - 1;
// The last byte of each field is kept for the terminator, so comparing and reading stop one short
// of the array.
constexpr int kNameBytes = sizeof(CPresetCacheEntry::name) - 1;
constexpr int kAuthorBytes = sizeof(CPresetCacheEntry::author) - 1;
constexpr int kNameTextOffset = 16;  // room for the category icon
constexpr int kIconSize = 12;
const juce::Point<int> kIconOrigin(2, 4);

const char* const kCategoryNames[kCategories] = {"Other", "Pad",   "Bass",     "Lead",    "Efx",    "FM",
                                                 "Brass", "Perc.", "Sequence", "Strings", "Guitar", "Keyboard"};

int sign(int value)
{
    return (value > 0) - (value < 0);
}

}  // namespace

// Negative, zero or positive, as with strncmp; descending only flips the sign. Presets without a
// snapshot count as 0, so they come before the numbered ones in ascending order. Ties return 0,
// and std::sort promises no order among them.
int PresetSorter::compare(const CPresetCacheEntry* a, const CPresetCacheEntry* b) const
{
    int result = 0;
    switch (column) {
    case CPresetListComponent::kColumnName:
        // strncmp compares the bytes as unsigned char.
        result = std::strncmp(a->name, b->name, kNameBytes);
        break;
    case CPresetListComponent::kColumnInstrument:
        result = sign(a->category - b->category);
        break;
    case CPresetListComponent::kColumnAuthor:
        result = std::strncmp(a->author, b->author, kAuthorBytes);
        break;
    case CPresetListComponent::kColumnSnap:
        result = sign(list->getSnapPresetIndex(a) - list->getSnapPresetIndex(b));
        break;
    default:
        break;
    }
    return descending ? -result : result;
}

// setSize comes last because it calls resized at once, which needs the table. The columns add up
// to 235 + 80 + 125 + 60 = 500 of the 512 pixels.
CPresetListComponent::CPresetListComponent(ISoundMapSupport*) : mCategoryMask(kAllCategories)
{
    mTable = std::make_unique<juce::TableListBox>(juce::String(), this);
    mTable->setColour(juce::ListBox::outlineColourId, juce::Colours::grey);
    mTable->setOutlineThickness(1);
    auto& header = mTable->getHeader();
    const int flags = juce::TableHeaderComponent::defaultFlags;
    header.addColumn("Name", kColumnName, 235, 30, -1, flags);
    header.addColumn("Instrument", kColumnInstrument, 80, 30, -1, flags);
    header.addColumn("Author", kColumnAuthor, 125, 30, -1, flags);
    header.addColumn("Snap", kColumnSnap, 60, 30, -1, flags);
    addAndMakeVisible(*mTable);
    // Never added as a child: this one button is a stamp that paintCell sets up and draws for each
    // name cell.
    mCategoryIcon = std::make_unique<PresetMapButton>(nullptr, 0);
    mCategoryIcon->setSize(kIconSize, kIconSize);
    setSize(512, 512);
}

CPresetListComponent::~CPresetListComponent()
{
    // The table holds this object as its model, so it goes first.
    mTable.reset();
    mCategoryIcon.reset();
}

void CPresetListComponent::setPresetCache(const CPresetCache* cache)
{
    mCache = cache;
    rebuildList();
}

// Mask 6, bits 1 and 2, shows only "Pad" and "Bass". Bits above 11 are dropped.
void CPresetListComponent::updateInstVisibility(int mask)
{
    mCategoryMask = mask & kAllCategories;
    rebuildList();
}

// Without a sort key the rows keep the cache's order. mCurrent is left alone, so an entry that was
// filtered out is highlighted again once its category returns.
void CPresetListComponent::rebuildList()
{
    mRows.clear();
    if (mCache != nullptr) {
        for (const CPresetCacheEntry& entry : mCache->entries())
            if (entry.category >= 0 && entry.category < kCategories && (mCategoryMask & (1 << entry.category)) != 0)
                mRows.push_back(&entry);
    }
    // The key's size is the column id and its sign the direction; 0 means unsorted.
    if (mSortKey != 0 && !mRows.empty())
        std::sort(mRows.begin(), mRows.end(), PresetSorter{this, std::abs(mSortKey), mSortKey < 0});
    // The table's own selection stays; the highlight follows the current entry.
    mTable->updateContent();
    mTable->repaint();
}

// An entry that the filter hides still becomes current, but no row is selected or scrolled to.
// Null clears the highlight.
void CPresetListComponent::highlightPreset(const CPresetCacheEntry* entry)
{
    // Current first: the selection notice below then finds nothing to load.
    mCurrent = entry;
    const auto found = std::find(mRows.begin(), mRows.end(), entry);
    if (entry != nullptr && found != mRows.end()) {
        const int row = static_cast<int>(found - mRows.begin());
        mTable->selectRow(row);
        mTable->scrollToEnsureRowIsOnscreen(row);
    }
    mTable->repaint();
}

// Gives the memory number of the first slot holding this very entry, compared by pointer, or 0
// when there is none. A preset stored in two slots shows only the first.
int CPresetListComponent::getSnapPresetIndex(const CPresetCacheEntry* entry) const
{
    if (mSnapshots == nullptr)
        return 0;
    for (int slot = 0; slot < kSnapshotSlots; ++slot)
        if (mSnapshots[slot] == entry)
            return kSnapshotPoints[slot].memoryNumber;
    return 0;
}

// Null for a row outside the list. The table can report row -1 when its selection is lost, and can
// paint rows past the last one, so callers rely on this check.
const CPresetCacheEntry* CPresetListComponent::rowEntry(int row) const
{
    return row >= 0 && row < static_cast<int>(mRows.size()) ? mRows[static_cast<size_t>(row)] : nullptr;
}

bool CPresetListComponent::isRowHilited(int row) const
{
    return mCurrent != nullptr && rowEntry(row) == mCurrent;
}

int CPresetListComponent::getNumRows()
{
    return static_cast<int>(mRows.size());
}

// A highlighted row swaps the two list colours: it is filled with the text colour here, and
// paintCell writes on it in the background colour.
void CPresetListComponent::paintRowBackground(juce::Graphics& g, int row, int, int, bool)
{
    if (isRowHilited(row))
        g.fillAll(findColour(juce::ListBox::textColourId));
}

juce::String CPresetListComponent::getCellText(const CPresetCacheEntry& entry, int columnId) const
{
    switch (columnId) {
    case kColumnName:
        return nameToString(entry.name, kNameBytes);
    case kColumnInstrument:
        return entry.category >= 0 && entry.category < kCategories ? kCategoryNames[entry.category] : "";
    case kColumnAuthor:
        return nameToString(entry.author, kAuthorBytes);
    case kColumnSnap: {
        const int memory = getSnapPresetIndex(&entry);
        // Memory 2 reads "*2".
        return memory != 0 ? "*" + juce::String(memory) : juce::String("  ");
    }
    default:
        return {};
    }
}

void CPresetListComponent::paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    const CPresetCacheEntry* const entry = rowEntry(row);
    if (entry == nullptr)
        return;
    const bool highlighted = entry == mCurrent;
    const int textOffset = columnId == kColumnName ? kNameTextOffset : 0;
    const juce::String text = getCellText(*entry, columnId);
    if (columnId == kColumnName) {
        // The icon is shared by all rows, so both its category and its state must be set before
        // each drawing.
        mCategoryIcon->setMarkerCategory(entry->category);
        mCategoryIcon->setToggleState(highlighted, juce::dontSendNotification);
        // Limits the moved origin to the icon; the text and the line below count from the cell's
        // corner again.
        juce::Graphics::ScopedSaveState state(g);
        g.setOrigin(kIconOrigin);
        mCategoryIcon->paintButton(g, false, false);
    }
    g.setColour(findColour(highlighted ? juce::ListBox::backgroundColourId : juce::ListBox::textColourId));
    // Two pixels stay free on either side: a name cell 235 wide has its text from 18 to 233, after
    // the icon. Other columns start at 2.
    g.drawText(text, textOffset + 2, 0, width - textOffset - 4, height, juce::Justification::centredLeft, true);
    g.setColour(juce::Colours::black.withAlpha(0.2f));
    g.fillRect(width - 1, 0, 1, height);
}

// Packs column and direction into one number: column 3 backwards becomes -3.
void CPresetListComponent::sortOrderChanged(int newSortColumnId, bool isForwards)
{
    mSortKey = isForwards ? newSortColumnId : -newSortColumnId;
    rebuildList();
}

// Both notices of a click end here. The first loads the preset and makes it current, so the second
// finds nothing to do and the preset loads once. Without a selector the row is still highlighted.
void CPresetListComponent::pickRow(int row)
{
    const CPresetCacheEntry* const entry = rowEntry(row);
    if (entry == nullptr || entry == mCurrent)
        return;
    if (mSelector != nullptr)
        mSelector->selectPreset(entry);
    mCurrent = entry;
    mTable->repaint();
}

void CPresetListComponent::selectedRowsChanged(int lastRowSelected)
{
    pickRow(lastRowSelected);
}

// JUCE sends no selection notice for a click on the row its table already
// selects, which after a filter, a sort or an outside load may hold another
// entry than the highlighted one: such a click must load it all the same.
void CPresetListComponent::cellClicked(int row, int, const juce::MouseEvent&)
{
    pickRow(row);
}

void CPresetListComponent::resized()
{
    mTable->setBounds(getLocalBounds());
}

void CPresetListComponent::paint(juce::Graphics& g)
{
    g.fillAll(CMapLookAndFeel::kBackColor);
}
