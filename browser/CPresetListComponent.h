#pragma once
#include "browser/PresetCacheEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class CPresetCache;
class CPresetListComponent;
class IPresetSelector;
class ISoundMapSupport;
class PresetMapButton;

// The order of two entries by one column of the list: names and authors byte
// by byte (capitals before lower case), categories and snapshot memory
// numbers by value. Not stable: equal keys come in any order.
struct PresetSorter {
    const CPresetListComponent* list;  // knows the snapshot slots
    int column;                        // 1..4
    bool descending;

    // Below 0 when a comes first.
    int compare(const CPresetCacheEntry* a, const CPresetCacheEntry* b) const;
    bool operator()(const CPresetCacheEntry* a, const CPresetCacheEntry* b) const { return compare(a, b) < 0; }
};

// The browser's table of the map's presets: filtered by category, sorted by
// any column, and a click or an arrow key loads a preset through the browser.
// Its rows point into the map's cache, which outlives the list.
class CPresetListComponent : public juce::Component, public juce::TableListBoxModel {
public:
    enum ColumnId { kColumnName = 1, kColumnInstrument = 2, kColumnAuthor = 3, kColumnSnap = 4 };

    explicit CPresetListComponent(ISoundMapSupport* support);
    ~CPresetListComponent() override;

    // Set by the browser right after construction; neither is owned.
    void setPresetSelector(IPresetSelector* selector) { mSelector = selector; }
    // The browser's four snapshot slots, by compass point (North, East,
    // South, West); null shows no snapshot marks.
    void setSnapshotSlots(const CPresetCacheEntry* const* slots) { mSnapshots = slots; }

    void setPresetCache(const CPresetCache* cache);
    // Bit c shows category c.
    void updateInstVisibility(int mask);
    // Makes the entry current and selects its row when listed; never calls
    // back into the browser. A filtered-out entry leaves the selection alone.
    void highlightPreset(const CPresetCacheEntry* entry);
    void rebuildList();

    // The snapshot memory number shown for the entry (1..4), 0 for none.
    int getSnapPresetIndex(const CPresetCacheEntry* entry) const;
    bool isRowHilited(int row) const;
    // What a cell of the entry's row shows, the category icon aside.
    juce::String getCellText(const CPresetCacheEntry& entry, int columnId) const;

    const std::vector<const CPresetCacheEntry*>& getRows() const { return mRows; }
    juce::TableListBox& getTable() { return *mTable; }

    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool rowIsSelected) override;
    void paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool rowIsSelected) override;
    void sortOrderChanged(int newSortColumnId, bool isForwards) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void cellClicked(int row, int columnId, const juce::MouseEvent& e) override;

    void resized() override;
    void paint(juce::Graphics& g) override;

private:
    // Loads the row's entry unless it is the current one.
    void pickRow(int row);
    const CPresetCacheEntry* rowEntry(int row) const;

    IPresetSelector* mSelector = nullptr;
    int mCategoryMask;
    int mSortKey = 0;  // column id, negative when descending, 0 for cache order
    const CPresetCache* mCache = nullptr;
    std::vector<const CPresetCacheEntry*> mRows;
    const CPresetCacheEntry* mCurrent = nullptr;
    // Paints the category icon of every "Name" cell; never on screen.
    std::unique_ptr<PresetMapButton> mCategoryIcon;
    const CPresetCacheEntry* const* mSnapshots = nullptr;
    std::unique_ptr<juce::TableListBox> mTable;
};
