/*
 * Drives the preset list through its table with row selections, cell clicks, header clicks and
 * filter masks, and reads back rows, cell texts, highlight and pixels. The fixture hands the list
 * a selector and then a filled cache. A pick travels from the table through the list to the
 * selector, which records it and highlights the same entry in the list. Rows are pointers into the
 * fixture's cache, so tests compare addresses, and the cache must not grow or shrink once the list
 * has it. A header click reorders the rows only after the message queue has run.
 */
#include "browser/CMapLookAndFeel.h"
#include "browser/CPresetCache.h"
#include "browser/CPresetListComponent.h"
#include "browser/IPresetSelector.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using orvana::test::mouseAt;

namespace {

CPresetCacheEntry entry(const char* name, int category, const char* author = "Factory")
{
    CPresetCacheEntry e;
    // strncpy pads short text with zeros but stops before the last byte of the field, so that byte
    // stays as the construction of e left it.
    std::strncpy(e.name, name, sizeof e.name - 1);
    std::strncpy(e.author, author, sizeof e.author - 1);
    e.category = category;
    return e;
}

// Records the picks and answers each as the browser does: its load
// highlights the entry in the list again.
class RecordingSelector : public IPresetSelector {
public:
    explicit RecordingSelector(CPresetListComponent& list) : list(list) {}
    // The pick is stored before the highlight goes back into the list, so a highlight that called
    // the selector again would show up as further picks.
    void selectPreset(const CPresetCacheEntry* e) override
    {
        picks.push_back(e);
        list.highlightPreset(e);
    }
    std::vector<const CPresetCacheEntry*> picks;

private:
    CPresetListComponent& list;
};

class PresetList : public ::testing::Test {
protected:
    // Seven of the nine entries have categories from 0 to 11. "Broken" (12) and "Minus" (-1) lie
    // just outside that range and must not be listed. The cache is filled before the list receives
    // it, so the row pointers refer to the final storage.
    PresetList()
    {
        // Cache order; "Caf\xE9" is Latin-1, its last byte above every letter.
        cache.entries() = {entry("beta", 1),  entry("Alpha", 2),  entry("Caf\xE9", 1, "Andr\xE9"),
                           entry("alpha", 3), entry("Zed", 0),    entry("Broken", 12),
                           entry("Beta", 11), entry("Minus", -1), entry("Cafe", 5)};
        list.setPresetSelector(&selector);
        list.setPresetCache(&cache);
    }

    // Compares bytes, so "beta" and "Beta" are different entries. The result points into the cache
    // itself and can be compared with the list's rows; it is null for an unknown name.
    const CPresetCacheEntry* named(const char* name) const
    {
        for (const auto& e : cache.entries())
            if (std::strcmp(e.name, name) == 0)
                return &e;
        return nullptr;
    }
    std::vector<std::string> rowNames() const
    {
        std::vector<std::string> names;
        for (const auto* e : list.getRows())
            names.emplace_back(e->name);
        return names;
    }
    // Finds the row by address, not by name. The result is -1 while a filter hides the entry.
    int rowOf(const CPresetCacheEntry* e) const
    {
        const auto& rows = list.getRows();
        const auto it = std::find(rows.begin(), rows.end(), e);
        return it != rows.end() ? static_cast<int>(it - rows.begin()) : -1;
    }
    // Passes empty modifiers, which makes it a plain click. JUCE's header sorts a newly clicked
    // column forwards and reverses the direction when the same column is clicked again.
    void clickHeader(int columnId)
    {
        auto& header = list.getTable().getHeader();
        header.columnClicked(columnId, {});
        orvana::test::pumpMessages();  // the header tells the table later
    }
    // Asks about each row instead of stopping at the first hit, so a second highlighted row would
    // fail the comparisons too.
    std::vector<int> hilitedRows() const
    {
        std::vector<int> rows;
        for (int row = 0; row < static_cast<int>(list.getRows().size()); ++row)
            if (list.isRowHilited(row))
                rows.push_back(row);
        return rows;
    }

    // Declared first so that JUCE is running before the list is built and until it is destroyed.
    // The cache comes before the list, which points into it.
    juce::ScopedJuceInitialiser_GUI juce;
    CPresetCache cache;
    CPresetListComponent list{nullptr};
    RecordingSelector selector{list};
};

// Bit n of the mask stands for category n. 4095 sets bits 0 to 11 and lists all seven valid
// entries; 1 << 1 leaves "beta" and "Caf\xE9", the two entries of category 1, in the order the
// cache has them.
TEST_F(PresetList, TheCategoryMaskChoosesTheRowsInCacheOrder)
{
    const std::vector<std::string> all = {"beta", "Alpha", "Caf\xE9", "alpha", "Zed", "Beta", "Cafe"};
    struct Case {
        int mask;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {4095, all}, {0, {}}, {1 << 1, {"beta", "Caf\xE9"}}, {(1 << 0) | (1 << 11), {"Zed", "Beta"}},
        {-1, all},  // no bit beyond the twelve categories lists the damaged entries
    };
    for (const auto& c : cases) {
        list.updateInstVisibility(c.mask);
        EXPECT_EQ(rowNames(), c.names) << c.mask;
        EXPECT_EQ(list.getNumRows(), static_cast<int>(c.names.size()));
    }

    // A list that was given no cache must accept both a rebuild and a filter, and stay empty.
    CPresetListComponent noCache(nullptr);
    noCache.rebuildList();
    noCache.updateInstVisibility(4095);
    EXPECT_TRUE(noCache.getRows().empty());
}

// Capitals (0x41 to 0x5a) sort before small letters (0x61 and up), so "Zed" precedes "alpha".
// Bytes have to be compared as unsigned: 0xE9 is then above 'e' (0x65) and puts "Caf\xE9" after
// "Cafe", while as a signed char it would be -23 and come first.
TEST_F(PresetList, HeaderClicksSortByteWiseAscendingThenDescending)
{
    clickHeader(CPresetListComponent::kColumnName);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Alpha", "Beta", "Cafe", "Caf\xE9", "Zed", "alpha", "beta"}));
    clickHeader(CPresetListComponent::kColumnName);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"beta", "alpha", "Zed", "Caf\xE9", "Cafe", "Beta", "Alpha"}));

    clickHeader(CPresetListComponent::kColumnAuthor);
    EXPECT_EQ(rowNames().front(), "Caf\xE9");  // its author "Andr\xE9" comes before "Factory"
}

// The order comes from the number, not from the text in the cell. Sorted by text, "Bass" (2), "FM"
// (5) and "Keyboard" (11) would lead, and "Other" (0) would come after "Lead" (3).
TEST_F(PresetList, SortingByInstrumentFollowsTheCategoryNumbers)
{
    clickHeader(CPresetListComponent::kColumnInstrument);
    std::vector<int> categories;
    for (const auto* e : list.getRows())
        categories.push_back(e->category);
    EXPECT_EQ(categories, (std::vector<int>{0, 1, 1, 2, 3, 5, 11}));
    // The rows keep their order within a category only by chance; a
    // descending sort reverses the category order.
    clickHeader(CPresetListComponent::kColumnInstrument);
    EXPECT_EQ(list.getRows().front()->category, 11);
    EXPECT_EQ(list.getRows().back()->category, 0);
}

// Memory numbers do not follow the slot order: slots 0, 1, 2 and 3 show as *2, *4, *3 and *1. An
// entry in no slot shows two spaces.
TEST_F(PresetList, SnapshotsShowTheirMemoryNumbersAndSortByThem)
{
    // North, East, South, West.
    const CPresetCacheEntry* slots[4] = {named("Alpha"), named("Zed"), named("beta"), named("alpha")};
    list.setSnapshotSlots(slots);

    EXPECT_EQ(list.getCellText(*named("alpha"), CPresetListComponent::kColumnSnap), "*1");
    EXPECT_EQ(list.getCellText(*named("Alpha"), CPresetListComponent::kColumnSnap), "*2");
    EXPECT_EQ(list.getCellText(*named("beta"), CPresetListComponent::kColumnSnap), "*3");
    EXPECT_EQ(list.getCellText(*named("Zed"), CPresetListComponent::kColumnSnap), "*4");
    EXPECT_EQ(list.getCellText(*named("Beta"), CPresetListComponent::kColumnSnap), "  ");

    // The three entries without a slot come first, and their order among themselves is left open.
    // The last four rows follow the memory numbers 1 to 4. The size is asserted first because
    // begin() + 3 needs at least three rows.
    clickHeader(CPresetListComponent::kColumnSnap);
    const auto names = rowNames();
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(names.begin() + 3, names.end()),
              (std::vector<std::string>{"alpha", "Alpha", "beta", "Zed"}));

    // Null empties the four slots. Index 0 means that the entry is in no slot.
    list.setSnapshotSlots(nullptr);
    EXPECT_EQ(list.getSnapPresetIndex(named("Zed")), 0);
    EXPECT_EQ(list.getCellText(*named("Zed"), CPresetListComponent::kColumnSnap), "  ");
}

TEST_F(PresetList, CellTextsOfEveryColumn)
{
    struct Case {
        int category;
        const char* instrument;
    };
    const Case cases[] = {{0, "Other"},    {1, "Pad"},     {2, "Bass"},    {3, "Lead"},
                          {4, "Efx"},      {5, "FM"},      {6, "Brass"},   {7, "Perc."},
                          {8, "Sequence"}, {9, "Strings"}, {10, "Guitar"}, {11, "Keyboard"}};
    // These entries are temporaries that are not in the cache, so the text must come from the
    // entry passed in and not from a lookup among the rows.
    for (const auto& c : cases)
        EXPECT_EQ(list.getCellText(entry("x", c.category), CPresetListComponent::kColumnInstrument), c.instrument);

    // The stored byte 0xE9 is one Latin-1 character, which is the two bytes C3 A9 in UTF-8. The
    // expected strings are built from UTF-8 explicitly because a plain char pointer given to
    // juce::String is meant for ASCII.
    const auto* cafe = named("Caf\xE9");
    EXPECT_EQ(list.getCellText(*cafe, CPresetListComponent::kColumnName),
              juce::String(juce::CharPointer_UTF8("Caf\xc3\xa9")));
    EXPECT_EQ(list.getCellText(*cafe, CPresetListComponent::kColumnAuthor),
              juce::String(juce::CharPointer_UTF8("Andr\xc3\xa9")));

    // A field without its terminator is read to 23 bytes only.
    CPresetCacheEntry full = entry("", 0);
    // memset overwrites the terminator as well, so a reader that searched for a zero byte would
    // run on past the field.
    std::memset(full.name, 'N', sizeof full.name);
    std::memset(full.author, 'A', sizeof full.author);
    EXPECT_EQ(list.getCellText(full, CPresetListComponent::kColumnName), juce::String::repeatedString("N", 23));
    EXPECT_EQ(list.getCellText(full, CPresetListComponent::kColumnAuthor), juce::String::repeatedString("A", 23));
}

// Selecting a row makes the list call the selector, whose highlight comes back into the list while
// that call is still running. The list must already know the entry as current by then, or one pick
// would load repeatedly.
TEST_F(PresetList, APickedRowLoadsOnceAndTheLoadsOwnHighlightDoesNotLoadAgain)
{
    auto& table = list.getTable();
    table.selectRow(2);
    ASSERT_EQ(selector.picks, (std::vector<const CPresetCacheEntry*>{list.getRows()[2]}));
    EXPECT_EQ(hilitedRows(), std::vector<int>{2});

    // The current row again, by click or by selection: nothing.
    list.cellClicked(2, CPresetListComponent::kColumnName, mouseAt(list, 0, 0));
    list.selectedRowsChanged(2);
    // Rows outside the list are ignored.
    list.selectedRowsChanged(-1);
    // There are seven rows, so 7 is the first index past the end.
    list.selectedRowsChanged(7);
    EXPECT_EQ(selector.picks.size(), 1u);

    table.selectRow(0);
    EXPECT_EQ(selector.picks.size(), 2u);
    EXPECT_EQ(selector.picks.back(), list.getRows()[0]);
}

TEST_F(PresetList, AnOutsideLoadIsHighlightedWithoutCallingBack)
{
    auto& table = list.getTable();
    list.highlightPreset(named("Zed"));
    EXPECT_TRUE(selector.picks.empty());
    EXPECT_EQ(table.getSelectedRow(), rowOf(named("Zed")));
    EXPECT_EQ(hilitedRows(), std::vector<int>{rowOf(named("Zed"))});

    // Filtered out: no row is highlighted and the table's selection stays.
    list.updateInstVisibility(1 << 1);
    // Read after the filter, which may move the selection itself, so the comparison covers only
    // what the highlight does.
    const int selectedBefore = table.getSelectedRow();
    list.highlightPreset(named("Alpha"));
    EXPECT_EQ(table.getSelectedRow(), selectedBefore);
    EXPECT_TRUE(hilitedRows().empty());

    list.highlightPreset(nullptr);
    EXPECT_TRUE(hilitedRows().empty());
    EXPECT_TRUE(selector.picks.empty());
}

// A table reports no selection change for a click on a row it already has selected. Only the cell
// click can then start the load, and it must compare with the current entry, not with the selected
// row.
TEST_F(PresetList, AClickOnTheTablesSelectedRowLoadsItWhenAnotherEntryIsCurrent)
{
    auto& table = list.getTable();
    table.selectRow(1);
    list.highlightPreset(named("Zed"));  // loaded from outside; the table may still select row 1
    table.selectRow(rowOf(named("Zed")));
    list.highlightPreset(named("Broken"));  // not listed: the table keeps Zed's row selected
    // The selections above may have caused picks of their own; only the click below is to be
    // counted.
    selector.picks.clear();

    list.cellClicked(rowOf(named("Zed")), CPresetListComponent::kColumnAuthor, mouseAt(list, 0, 0));
    EXPECT_EQ(selector.picks, (std::vector<const CPresetCacheEntry*>{named("Zed")}));
}

TEST_F(PresetList, TheHighlightFollowsItsEntryThroughFiltersAndSorts)
{
    const auto* beta = named("beta");
    list.highlightPreset(beta);
    // Column 1 comes twice to cover both directions. The entry stays the same while its row moves,
    // so each expected row is looked up again after the sort.
    for (const int column : {1, 1, 3, 2, 4}) {
        clickHeader(column);
        EXPECT_EQ(hilitedRows(), std::vector<int>{rowOf(beta)}) << column;
    }
    list.updateInstVisibility(1 << 1);
    EXPECT_EQ(hilitedRows(), std::vector<int>{rowOf(beta)});
    // Hiding the entry removes the highlighted row but not the memory of which entry is current:
    // the full mask below brings the highlight back without another call to highlightPreset.
    list.updateInstVisibility(1 << 2);
    EXPECT_TRUE(hilitedRows().empty());
    list.updateInstVisibility(4095);
    EXPECT_EQ(hilitedRows(), std::vector<int>{rowOf(beta)});
    EXPECT_TRUE(selector.picks.empty());
}

TEST_F(PresetList, TheHighlightedRowIsFilledWithTheTextColour)
{
    // Local to the test, while the list belongs to the fixture and lives longer. The list must
    // therefore drop it again before the test ends.
    CMapLookAndFeel lookAndFeel;
    list.setLookAndFeel(&lookAndFeel);
    // The table selects beta's row 0 while Zed is current: the fill follows Zed.
    list.highlightPreset(named("beta"));
    // Leaves only "beta" and "Caf\xE9", so highlighting "Zed" next finds no row and the selection
    // stays on row 0. With the full mask back, "Zed" is highlighted in row 4 while row 0 is still
    // the selected one.
    list.updateInstVisibility(1 << 1);
    list.highlightPreset(named("Zed"));
    list.updateInstVisibility(4095);
    ASSERT_EQ(list.getTable().getSelectedRow(), 0);

    const auto image = list.createComponentSnapshot(list.getLocalBounds());
    auto& table = list.getTable();
    // The cell position is relative to the table, and the table's own position turns it into a
    // point of the list's image. No snapshots are set here, so the cell holds only spaces and its
    // centre shows the row's fill.
    const auto snapCell = [&](int row) {
        return table.getCellPosition(CPresetListComponent::kColumnSnap, row, true).getCentre() + table.getPosition();
    };
    const auto hilited = snapCell(rowOf(named("Zed")));
    const auto other = snapCell(0);
    EXPECT_EQ(image.getPixelAt(hilited.x, hilited.y).getARGB(), 0xffdce0dfu);
    EXPECT_NE(image.getPixelAt(other.x, other.y).getARGB(), 0xffdce0dfu);

    // The category icon at (2, 4) of each "Name" cell, 12 pixels square: on
    // the dark rows its colour shows at its centre.
    const auto iconCentre = table.getCellPosition(CPresetListComponent::kColumnName, 0, true).getTopLeft() +
                            table.getPosition() + juce::Point<int>(8, 10);
    // Row 0 is not highlighted, so its "Snap" cell gives the dark background. The icon covers x
    // from 2 to 13 and its centre is at 8; seven pixels to the left is x = 1, just outside it.
    const auto background = image.getPixelAt(other.x, other.y);
    EXPECT_NE(image.getPixelAt(iconCentre.x, iconCentre.y), background);
    EXPECT_EQ(image.getPixelAt(iconCentre.x - 7, iconCentre.y), background);
    list.setLookAndFeel(nullptr);
}

}  // namespace
