/*
 * Lays clickable markers over a picture, one per placed cache entry, and turns mouse input into
 * either a single preset pick or a blend of up to four presets. Construction fills the entry
 * vector first and then creates the markers, which point into it, so the entries must stay put for
 * the component's life. Zooming places each marker anew from its entry, and the nearest searches
 * divide mouse pixels by the same zoom factor to compare in plane units. A press on the free plane
 * finds the sources, loads each one to capture its programme, and only then starts the morph that
 * drag and release continue. Picks and reloads leave through the preset selector, which may be
 * null.
 */
#include "browser/CPresetMapComponent.h"

#include "browser/BrowserModals.h"
#include "browser/IPresetSelector.h"
#include "browser/MapBackgroundReader.h"
#include "browser/PresetMapButton.h"
#include "core/ISoundMapSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const juce::Colour kPlaneColour(0xffdadae1);
// juce::PopupMenu reserves 0 for a menu dismissed without a choice, so an item's number must not
// be 0.
constexpr int kRebuildItem = 1;

const char* const kRebuildTitle = "Rebuild Preset Map";
const char* const kRebuildQuestion =
    "This will recalculate the preset locations on the map, and is the only way to see recently added preset.This "
    "operation may take a long time (10-30 min.), are you sure you want to proceed now ?";
const char* const kRebuiltTitle = "Rebuild complete";
const char* const kRebuiltMessage = "The Preset Map window will close now, and the updated map will be available next "
                                    "time you open the Preset Map.";

// What an unbuilt map says, at the top of what the viewport shows of it.
const char* const kNoMapTitle = "No map yet";
const char* const kNoMapText = "Right-click here and choose \"Rebuild map...\" to place the presets on the map. "
                               "Meanwhile the list shows every preset.";
const juce::Colour kNoMapTextColour(0xff3c3c46);
constexpr int kNoMapMargin = 24;
constexpr int kNoMapTitleHeight = 28;
constexpr int kNoMapTextHeight = 44;

// A marker's left (or top) edge in map pixels for a plane position: where
// the position puts it, moved in just enough to be whole inside the map.
int insideMap(float scaled, int markerSize, int mapSize)
{
    // The largest left edge that keeps the marker whole: a 16 pixel marker on a 1024 pixel map
    // stops at 1008, so a position of 1020 is moved in to 1008, while 500.7 becomes 500. A marker
    // larger than the map gets 0.
    const int room = std::max(mapSize - markerSize, 0);
    // Written as a negation so that NaN also lands on 0. The upper bound is tested before the
    // cast, because converting a float too large for an int is undefined.
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= static_cast<float>(room) ? room : static_cast<int>(scaled);
}

bool categoryShown(int category, int mask)
{
    // The range is tested before the shift, as shifting by a negative count is undefined. Mask 5,
    // for example, shows categories 0 and 2.
    return category >= 0 && category < PresetMapButton::kCategories && (mask & (1 << category)) != 0;
}

}  // namespace

CPresetMapComponent::CPresetMapComponent(ISoundMapSupport* support)
{
    if (support != nullptr) {
        mPresetCache.loadCache(support->getDefPresetCacheFName().c_str(), support->getPluginSpecific());
        // Whether loading worked is judged by the entries alone: none at all, for whatever reason,
        // means falling back to the library.
        if (mPresetCache.entries().empty())
            listLibrary(support);
    }
    // Must be set before build(), which hands it to the morpher and asks it for the picture.
    mSupport = support;
    build();
}

void CPresetMapComponent::listLibrary(ISoundMapSupport* support)
{
    // No map was built yet (a fresh install): the entries come from the
    // library's names alone, nothing is loaded, and having no place they get
    // no marker. The walk enters an empty sub-bank at a preset that is not
    // there, which has no name.
    std::vector<CPresetCacheEntry>& entries = mPresetCache.entries();
    // The id -1 both starts the walk and ends it.
    for (int id = support->getNextPresetID(-1); id != -1; id = support->getNextPresetID(id)) {
        const CPresetCacheEntry entry = CPresetCache::makeEntry(support, id, support->getPresetInstrument(id));
        if (entry.name[0] != '\0')
            entries.push_back(entry);
    }
    // Has to happen before build(), which then creates no markers; it also makes paint() show the
    // hint.
    mBuilt = false;
}

// The entries are copied, so the markers point into this component's own cache. highlightPresets()
// and takeMorphEcho() compare addresses, so callers must pass entries from getPresetCache(), not
// from the cache given here.
CPresetMapComponent::CPresetMapComponent(ISoundMapSupport* support, const CPresetCache& cache) : mPresetCache(cache)
{
    mSupport = support;
    build();
}

void CPresetMapComponent::build()
{
    // The markers keep pointers into the entries: the vector never changes after this.
    const std::vector<CPresetCacheEntry>& entries = mPresetCache.entries();
    mMarkers.ensureStorageAllocated(static_cast<int>(entries.size()));
    for (const CPresetCacheEntry& entry : entries) {
        if (!mBuilt)
            break;
        auto* marker = new PresetMapButton(&entry, 0);
        // The zoom factor is still 1 here, so plane units and map pixels are the same.
        marker->setTopLeftPosition(insideMap(entry.x, marker->getWidth(), kPlaneSize),
                                   insideMap(entry.y, marker->getHeight(), kPlaneSize));
        marker->addListener(this);
        addAndMakeVisible(marker);
        mMarkers.add(marker);
    }
    morphingInit(this, mSupport);
    setSize(kPlaneSize, kPlaneSize);

    if (mSupport != nullptr) {
        const juce::String path = juce::String::fromUTF8(mSupport->getDefMapImageFName(true).c_str());
        // juce::File expects an absolute path. With any other the image stays null and paint()
        // leaves the plain plane colour.
        if (juce::File::isAbsolutePath(path))
            mBackgroundImage = readMapBackground(juce::File(path));
    }
}

CPresetMapComponent::~CPresetMapComponent()
{
    // addAndMakeVisible() takes no ownership, so the markers are deleted here. Each one removes
    // itself from its parent as it goes; the array holds bare pointers and does not change during
    // the loop.
    for (PresetMapButton* marker : mMarkers)
        delete marker;
    mMarkers.clear();
}

void CPresetMapComponent::setZoomFactor(float zoom)
{
    // The slider's range is 0.5..5; anything else would size the map by nonsense.
    if (!(zoom > 0.0f) || !std::isfinite(zoom))
        return;
    // Markers stop growing at zoom 2: zoom 1.5 gives 24 pixel markers on a 1536 pixel map, zoom 5
    // gives 32 pixel markers, not 80, on a 5120 pixel map.
    const int size = std::min(static_cast<int>(16.0f * zoom), kMaxMarkerSize);
    const int mapSize = static_cast<int>(static_cast<float>(kPlaneSize) * zoom);
    for (PresetMapButton* marker : mMarkers) {
        const CPresetCacheEntry* entry = marker->getEntry();
        // Computed from the entry's plane position, not from the marker's present bounds, so
        // repeated zooming adds up no rounding errors.
        marker->setBoundsFast(insideMap(zoom * entry->x, size, mapSize), insideMap(zoom * entry->y, size, mapSize),
                              size, size);
    }
    // JUCE cannot write the size without a resized notification; the geometry is the same.
    setSize(mapSize, mapSize);
    repaint();
    mZoomFactor = zoom;
}

// Changes the component's size alone: markers and zoom factor stay as they are, so mouse positions
// still convert to the plane as before.
void CPresetMapComponent::setSizeFast(int width, int height)
{
    setSize(width, height);
    repaint();
}

// Sets the visibility of all markers afresh, so one that highlightPresets() showed against the
// filter is hidden again. Hidden markers also drop out as morph sources, since
// findNearestPresets() skips them.
void CPresetMapComponent::updateInstVisibility(int categoryMask)
{
    for (PresetMapButton* marker : mMarkers)
        marker->setVisible(categoryShown(marker->getCategory(), categoryMask));
}

// Entries match by address and null slots match nothing, so a partly filled slot array can be
// passed whole. With a count of 0 all markers are switched off.
void CPresetMapComponent::highlightPresets(const CPresetCacheEntry* const* entries, int count, bool makeVisible)
{
    for (PresetMapButton* marker : mMarkers) {
        const CPresetCacheEntry* entry = marker->getEntry();
        bool on = false;
        for (int k = 0; k < count && entry != nullptr; ++k)
            on = on || entries[k] == entry;
        // A notification would arrive in buttonClicked() as if the user had clicked, and pick the
        // preset again.
        marker->setToggleState(on, juce::dontSendNotification);
        if (on && makeVisible)
            marker->setVisible(true);
    }
}

// A marker moved in from the map's edge is measured where it stands.
float CPresetMapComponent::planeLeft(float position, int markerLeft) const
{
    // Truncation leaves the edge less than one pixel short of the scaled position, and then the
    // exact position is used. A larger gap means insideMap() moved the marker in: at zoom 1 a
    // position of 1020 with its marker at 1008 is measured as 1008.
    const float scaled = mZoomFactor * position;
    if (static_cast<float>(markerLeft) + 1.0f > scaled || !(scaled > 0.0f))
        return position;
    return static_cast<float>(markerLeft) / mZoomFactor;
}

// Needs a single pass: the first four visible markers fill the slots, later ones displace the
// worst. The slots are therefore not sorted by distance, and a point is written only where its
// entry is non-null.
void CPresetMapComponent::findNearestPresets(int x, int y, const CPresetCacheEntry* entries[kSlots],
                                             juce::Point<float> points[kSlots])
{
    for (int k = 0; k < kSlots; ++k)
        entries[k] = nullptr;
    const float pressX = static_cast<float>(x) / mZoomFactor;
    const float pressY = static_cast<float>(y) / mZoomFactor;
    float distances[kSlots] = {};
    int filled = 0;
    int half = -1;
    for (PresetMapButton* marker : mMarkers) {
        if (!marker->isVisible())
            continue;
        // Taken from the first visible marker and used for the rest, since the markers share one
        // size.
        if (half < 0)
            half = std::max(marker->getWidth() / 2, 1);
        const float halfPlane = static_cast<float>(half) / mZoomFactor;
        const CPresetCacheEntry* entry = marker->getEntry();
        const float dx = planeLeft(entry->x, marker->getX()) - pressX + halfPlane;
        const float dy = planeLeft(entry->y, marker->getY()) - pressY + halfPlane;
        // Squared distances sort like real ones, so no root is needed. They are in plane units,
        // while the centre below is in map pixels.
        const float d = dx * dx + dy * dy;
        const juce::Point<float> centre = (marker->getPosition() + juce::Point<int>(half, half)).toFloat();

        int slot = -1;
        if (filled < kSlots) {
            slot = filled++;
        } else {
            // The farthest slot, the lowest on equal distances, and only when strictly farther.
            for (int k = 0; k < kSlots; ++k)
                if (distances[k] > d && (slot < 0 || distances[k] > distances[slot]))
                    slot = k;
        }
        // With distances 9, 4, 25 and 16, a marker at 10 replaces the 25 in slot 2; one at 30
        // finds no slot and is dropped.
        if (slot >= 0) {
            distances[slot] = d;
            entries[slot] = entry;
            points[slot] = centre;
        }
    }
}

void CPresetMapComponent::findNearestPresetsUsingRegion(int x, int y, const CPresetCacheEntry* entries[kSlots],
                                                        juce::Point<float> points[kSlots],
                                                        const CPresetCacheEntry* anyEntries[kSlots],
                                                        juce::Point<float> anyPoints[kSlots])
{
    // Infinity lets the first marker found in a quadrant win without a separate test for an empty
    // slot.
    constexpr float kNone = std::numeric_limits<float>::infinity();
    float best[kSlots], anyBest[kSlots];
    for (int k = 0; k < kSlots; ++k) {
        entries[k] = anyEntries[k] = nullptr;
        best[k] = anyBest[k] = kNone;
    }
    const float pressX = static_cast<float>(x) / mZoomFactor;
    const float pressY = static_cast<float>(y) / mZoomFactor;
    for (PresetMapButton* marker : mMarkers) {
        const CPresetCacheEntry* entry = marker->getEntry();
        const float dx = entry->x - pressX;
        const float dy = entry->y - pressY;
        // Split by the two diagonals; y grows downwards.
        int quadrant;
        // With dx = 3 and dy = 1 the first test fails and dy > -dx holds, which gives 1, the
        // right. A marker exactly at the press has both differences 0 and falls to 2, above.
        if (dy > dx)
            quadrant = dy > -dx ? 0 : 3;
        else
            quadrant = dy > -dx ? 1 : 2;
        const float d = dx * dx + dy * dy;
        const juce::Point<float> corner = marker->getPosition().toFloat();
        if (marker->isVisible() && d < best[quadrant]) {
            best[quadrant] = d;
            entries[quadrant] = entry;
            points[quadrant] = corner;
        }
        // Hidden markers compete here but not in the test before.
        if (d < anyBest[quadrant]) {
            anyBest[quadrant] = d;
            anyEntries[quadrant] = entry;
            anyPoints[quadrant] = corner;
        }
    }
}

void CPresetMapComponent::mouseDown(const juce::MouseEvent& e)
{
    // JUCE counts only the right button as a pop-up press on Linux.
    if (e.mods.isPopupMenu() || e.mods.isCtrlDown()) {
        // The menu can end with this component deleted, so nothing but the return may follow.
        showContextMenu();
        return;
    }
    findNearestPresets(e.x, e.y, mSlotEntries, mSlotPoints);
    int filled = 0;
    for (const CPresetCacheEntry* entry : mSlotEntries)
        filled += entry != nullptr ? 1 : 0;
    // A blend needs at least two sources, and a support to load them.
    if (filled < 2 || mSupport == nullptr)
        return;
    for (int k = 0; k < kSlots; ++k) {
        if (mSlotEntries[k] == nullptr)
            continue;
        // The chunk is taken from whatever is loaded at that moment, so loading and capturing must
        // alternate slot by slot.
        mSupport->loadPreset(mSlotEntries[k]->id);
        mSlotProgrammes[k] = mSupport->getCurrentChunk();
    }
    // The editor names the preset the loads left selected, as after any load;
    // the blend then marks it modified.
    mSupport->programChanged();
    // Unfilled slots are copied as null; takeMorphEcho() tests its entry for null first, so they
    // never match.
    std::copy(mSlotEntries, mSlotEntries + kSlots, mMorphEchoes);
    highlightPresets(mSlotEntries, kSlots, true);
    morphingMouseDown(e);
}

bool CPresetMapComponent::takeMorphEcho(const CPresetCacheEntry* entry)
{
    // A match leaves the list intact, so one source may be announced several times. The first
    // entry that is not a source clears the list, and from then on even a former source gives
    // false.
    if (entry != nullptr && std::find(mMorphEchoes, mMorphEchoes + kSlots, entry) != mMorphEchoes + kSlots)
        return true;
    std::fill(mMorphEchoes, mMorphEchoes + kSlots, nullptr);
    return false;
}

void CPresetMapComponent::mouseDrag(const juce::MouseEvent& e)
{
    morphingMouseDrag(e);
}

void CPresetMapComponent::mouseUp(const juce::MouseEvent& e)
{
    morphingMouseUp(e);
}

void CPresetMapComponent::showContextMenu()
{
    BrowserModals& modals = BrowserModals::current();
    juce::PopupMenu menu;
    menu.addItem(kRebuildItem, "Rebuild map...", true, false);
    if (modals.showPopupMenu(menu) != kRebuildItem)
        return;
    if (!modals.showOkCancelBox(kRebuildTitle, kRebuildQuestion, "OK", "Cancel"))
        return;
    // The result decides only about the message; the browser is told to reload either way.
    if (modals.runMapBuilder(mSupport))
        modals.showMessageBox(kRebuiltTitle, kRebuiltMessage, "OK");
    // This may delete the browser and the map with it: nothing of the map is
    // touched afterwards.
    if (IPresetSelector* selector = mPresetSelector)
        selector->forceReloading();
}

void CPresetMapComponent::paint(juce::Graphics& g)
{
    g.fillAll(kPlaneColour);
    if (mBackgroundImage.isValid() && mBackgroundImage.getWidth() > 0) {
        // drawImage() takes its opacity from the current colour, so an opaque one is set first.
        g.setColour(juce::Colours::black);
        g.drawImage(mBackgroundImage, 0, 0, getWidth(), getHeight(), 0, 0, mBackgroundImage.getWidth(),
                    mBackgroundImage.getHeight());
    }
    if (!mBuilt)
        paintNoMapHint(g);
    // Comes last so that it lies over the picture and the hint; the markers, being child
    // components, are painted on top of it afterwards.
    drawMorphBackground(g);
}

void CPresetMapComponent::paintNoMapHint(juce::Graphics& g) const
{
    // Scrolling moves the map under the viewport and repaints what it shows.
    juce::Rectangle<int> shown = getLocalBounds();
    if (const auto* viewport = findParentComponentOfClass<juce::Viewport>())
        shown = viewport->getViewArea().getIntersection(shown);
    // A 400 x 300 view scrolled to (100, 200) gives an area starting at (124, 224), 352 wide and
    // 72 high: 28 for the title, the remaining 44 for the text.
    juce::Rectangle<int> area = shown.reduced(kNoMapMargin).removeFromTop(kNoMapTitleHeight + kNoMapTextHeight);
    g.setColour(kNoMapTextColour);
    g.setFont(juce::Font(20.0f, juce::Font::plain));
    g.drawFittedText(kNoMapTitle, area.removeFromTop(kNoMapTitleHeight), juce::Justification::centredLeft, 1);
    g.setFont(juce::Font(15.0f));
    g.drawFittedText(kNoMapText, area, juce::Justification::topLeft, 3);
}

void CPresetMapComponent::resized()
{
}

void CPresetMapComponent::buttonClicked(juce::Button* button)
{
    auto* marker = dynamic_cast<PresetMapButton*>(button);
    // Loads nothing itself; that is left to the selector, and without one a click picks nothing.
    if (mPresetSelector != nullptr && marker != nullptr && marker->getEntry() != nullptr)
        mPresetSelector->selectPreset(marker->getEntry());
}

void CPresetMapComponent::buttonStateChanged(juce::Button*)
{
}
