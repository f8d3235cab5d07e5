/*
 * Keeps one current preset in step across the map, the list, the morph view, the navigator and the
 * bar. A pick in a view passes through navigateTo, which records it in the history, and on to
 * loadPreset, which loads it into the plug-in and marks it everywhere; previous, next and snapshot
 * recalls enter at loadPreset, so they add no history step of their own. Bar and zoom commands
 * arrive as strings in actionListenerCallback, and the zoom ones end in the slider, whose callback
 * rescales the map. History, snapshots and the current preset are plain pointers to cache entries,
 * never deleted here, so those entries must outlive them.
 */
#include "browser/CPresetBrowser.h"

#include "browser/BrowserImageButton.h"
#include "browser/BrowserModals.h"
#include "browser/CInstSelectorComponent.h"
#include "browser/CMapNavigator.h"
#include "browser/CMorpherComponent.h"
#include "browser/CPresetBrowserBar.h"
#include "browser/CPresetCache.h"
#include "browser/CPresetListComponent.h"
#include "browser/CPresetMapComponent.h"
#include "browser/MapBuilderSettings.h"
#include "browser/NameText.h"
#include "browser/OvViewport.h"
#include "browser/ScalerEngines.h"
#include "browser/SliderExt.h"
#include "core/ISoundMapSupport.h"

namespace {

// Side of the square map in pixels at zoom 1.0; the current side is this times the zoom factor.
constexpr int kMapSize = 1024;
// Side of the area the three views share. At the smallest zoom the map measures 1024 * 0.5 = 512,
// exactly this.
constexpr int kViewSize = 512;

// The ids start at 1 because a JUCE popup menu reports 0 when it is dismissed without a choice.
enum ToolsItem {
    kComparePresets = 1,
    kBuildMdsData = 2,
    kInsertCoordinates = 3,
    kBuildBackgroundImage = 4,
    kRunMds = 5,
    kShowInfos = 6,
};

// The caller owns the button; the browser is only its parent component. The name doubles as the
// component ID.
std::unique_ptr<juce::ImageButton> makeZoomButton(juce::Component& browser, juce::Button::Listener& listener,
                                                  const char* name, const char* normal, int normalSize,
                                                  const char* down, int downSize)
{
    auto button = std::make_unique<juce::ImageButton>(name);
    button->setComponentID(name);
    setUpBrowserImageButton(*button, embeddedImage(normal, normalSize), embeddedImage(down, downSize),
                            juce::Colours::transparentBlack);
    button->addListener(&listener);
    browser.addAndMakeVisible(*button);
    return button;
}

// The purpose completes the sentence of the message, so callers pass a phrase such as "comparing
// presets".
void notEnoughSnapshots(const char* purpose)
{
    BrowserModals::current().showMessageBox(
        "Not Enough Snapshots", juce::String("You have to take at least two snapshots before ") + purpose, "OK");
}

// The loading guard: released on every way out, a throwing load included.
class LoadingGuard {
public:
    // Sets the counter to 1 instead of incrementing it. That works because loadPreset refuses to
    // start while the counter is not 0, so two guards never overlap and the destructor brings it
    // back to 0.
    explicit LoadingGuard(int& guard) : mGuard(guard) { mGuard = 1; }
    ~LoadingGuard() { --mGuard; }
    LoadingGuard(const LoadingGuard&) = delete;
    LoadingGuard& operator=(const LoadingGuard&) = delete;

private:
    int& mGuard;
};

// The window addInstance opens: nothing keeps a pointer to it, so its close
// button deletes it.
class SoundMapWindow : public juce::DocumentWindow {
public:
    explicit SoundMapWindow(ISoundMapSupport* support)
        : juce::DocumentWindow("Sound MAP", juce::Colours::white, juce::DocumentWindow::closeButton, true)
    {
        // The window owns the browser and, through the second argument, takes its size from it.
        // The browser therefore needs its size by the end of its constructor.
        setContentOwned(new CPresetBrowser(support), true);
    }
    // The window must have been created with new, and nothing may touch it after this call.
    void closeButtonPressed() override { delete this; }
};

}  // namespace

CPresetBrowser::CPresetBrowser(ISoundMapSupport* support) : mSupport(support)
{
    setName("Preset Browser");

    mList = std::make_unique<CPresetListComponent>(support);
    addAndMakeVisible(*mList);
    mMorpher = std::make_unique<CMorpherComponent>(support);
    addAndMakeVisible(*mMorpher);
    mViewport = std::make_unique<juce_ov::Viewport>("map viewport");
    addAndMakeVisible(*mViewport);
    // True hands the map view to the viewport, which deletes it. getMapView relies on the viewed
    // component being of this type.
    mViewport->setViewedComponent(new CPresetMapComponent(support), true);
    mSelector = std::make_unique<CInstSelectorComponent>();
    addAndMakeVisible(*mSelector);
    // Starts without a viewport and is attached further down, when the viewport already holds the
    // map.
    mNavigator = std::make_unique<CMapNavigator>(nullptr);
    addAndMakeVisible(*mNavigator);

    mZoomSlider = std::make_unique<SliderExt>();
    mZoomSlider->setSliderStyle(juce::Slider::LinearHorizontal);
    // The range first: it puts the value at 0.5 silently, so the 1.0 below is
    // a change and its notification arrives.
    mZoomSlider->setRange(0.5, 5.0, 0.0);
    mZoomSlider->setTextBoxStyle(juce::Slider::TextBoxRight, true, 32, 20);
    mZoomSlider->setColour(juce::Slider::backgroundColourId, juce::Colour(0xff292b2au));
    mZoomSlider->setColour(juce::Slider::textBoxTextColourId, juce::Colour(0xffdce0dfu));
    mZoomSlider->setColour(juce::Slider::textBoxBackgroundColourId, juce::Colour(0xff292b2au));
    mZoomSlider->setTooltip("Map Zoom Factor");
    mZoomSlider->addListener(this);
    addAndMakeVisible(*mZoomSlider);
    mBar = std::make_unique<CPresetBrowserBar>();
    addAndMakeVisible(*mBar);
    mZoomOut = makeZoomButton(*this, *this, "zoom out", zoomout_png, zoomout_pngSize, zoomoutdown_png,
                              zoomoutdown_pngSize);
    mZoomIn = makeZoomButton(*this, *this, "zoom in", zoomin_png, zoomin_pngSize, zoomindown_png, zoomindown_pngSize);
    mZoomActual = makeZoomButton(*this, *this, "zoom actual", zoomactual_png, zoomactual_pngSize, zoomactualdown_png,
                                 zoomactualdown_pngSize);
    mZoomFill = makeZoomButton(*this, *this, "zoom fill", zoomfill_png, zoomfill_pngSize, zoomfilldown_png,
                               zoomfilldown_pngSize);

    mNavigator->setViewedViewport(mViewport.get());
    mSelector->addChangeListener(this);
    mBar->addActionListener(this);
    mMorpher->addActionListener(this);
    CPresetMapComponent& map = getMapView();
    map.setPresetSelector(this);
    mList->setPresetSelector(this);
    // The list receives the address of the cache inside the map view. The destructor releases the
    // list before the viewport, so the pointer does not outlast the map.
    mList->setPresetCache(&map.getPresetCache());
    mList->setSnapshotSlots(mSnapshots);

    // The asynchronous notification reaches sliderValueChanged from the message loop, after this
    // constructor has finished.
    mZoomSlider->setValue(1.0, juce::sendNotificationAsync);
    mViewport->setVisible(true);
    mList->setVisible(false);
    mMorpher->setVisible(false);
    // Last on purpose: setSize calls resized, which uses every child without a null check. 640 is
    // the 512 pixel view plus the 128 pixel column on the right, and 542 is the bar's 30 plus 512.
    setSize(640, 542);
}

CPresetBrowser::~CPresetBrowser()
{
    // The navigator leaves the viewport it watches, so it goes while that lives.
    mNavigator.reset();
    // Goes before the viewport, since it was given the address of the map view's cache.
    mList.reset();
    mMorpher.reset();
    mViewport.reset();
    mSelector.reset();
    mZoomSlider.reset();
    mBar.reset();
    mZoomOut.reset();
    mZoomIn.reset();
    mZoomActual.reset();
    mZoomFill.reset();
}

// The cast is unchecked: it holds because the constructor puts a CPresetMapComponent into the
// viewport and nothing here replaces it. It must not be called once the viewport has been reset.
CPresetMapComponent& CPresetBrowser::getMapView()
{
    return *static_cast<CPresetMapComponent*>(mViewport->getViewedComponent());
}

void CPresetBrowser::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source != mSelector.get())
        return;
    // Both views get the mask, whichever is showing, so the hidden one is already filtered when
    // setView brings it up.
    const int mask = mSelector->getCategoryMask();
    getMapView().updateInstVisibility(mask);
    mList->updateInstVisibility(mask);
}

void CPresetBrowser::navigateTo(const CPresetCacheEntry* entry, bool external)
{
    if (entry == nullptr || entry == mCurrent)
        return;
    // The first preset has no predecessor, so nothing is pushed for it. Picking A, B and C leaves
    // A and B in the back history with C current.
    if (mCurrent != nullptr) {
        mBackHistory.push_back(mCurrent);
        mBar->enableAction(CPresetBrowserBar::kCmdPrev, true);
    }
    // A new pick ends the old forward branch. After going back from C to B, C waits in the forward
    // history; picking D then drops C and leaves A and B behind D.
    mForwardHistory.clear();
    mBar->enableAction(CPresetBrowserBar::kCmdNext, false);
    loadPreset(entry, external);
}

void CPresetBrowser::selectPreset(const CPresetCacheEntry* entry)
{
    navigateTo(entry, false);
}

void CPresetBrowser::externalSelectPreset(const CPresetCacheEntry* entry)
{
    navigateTo(entry, true);
}

void CPresetBrowser::externalLoadPreset(int presetId)
{
    if (const CPresetCacheEntry* entry = getMapView().getPresetCache().lookupEntry(presetId))
        externalSelectPreset(entry);
}

void CPresetBrowser::loadPreset(const CPresetCacheEntry* entry, bool external)
{
    // A call that arrives while a load is running, for instance from a callback of the plug-in,
    // ends here and does not start a second load.
    if (mLoading != 0 || entry == nullptr)
        return;
    const LoadingGuard guard(mLoading);
    if (!external)
        mSupport->loadPreset(entry->id);
    // Assigned only after the plug-in's load has returned, so a load that throws leaves the former
    // entry current.
    mCurrent = entry;
    // The editor shows the new preset, and hands its id back at its next
    // idle; that echo finds the entry current and stops there.
    mSupport->programChanged();

    CPresetMapComponent& map = getMapView();
    // The plug-in's notice of a morph's own source load: it still holds the morph.
    const bool morphEcho = map.takeMorphEcho(external ? entry : nullptr);
    // The highlight takes an array of entries, hence the address and the count of one.
    map.highlightPresets(&mCurrent, 1, true);
    // The arrow describes the last morph gesture, so another preset removes it; the echo of the
    // morph's own load must leave it standing.
    if (map.isArrowShown() && !morphEcho) {
        map.setArrowShown(false);
        map.repaint();
    }
    // A preset of a map not built yet has no place to mark.
    mNavigator->highlightPreset(map.isBuilt() ? entry : nullptr);
    mList->highlightPreset(entry);
    mBar->setPresetName(nameToString(entry->name));
}

void CPresetBrowser::forceReloading()
{
    mSupport->closeSoundMap();
}

int CPresetBrowser::snapshotCount() const
{
    // Counts filled slots, not different presets: one preset stored in two slots counts as two and
    // is enough to enter the morph view.
    int count = 0;
    for (const CPresetCacheEntry* entry : mSnapshots)
        count += entry != nullptr ? 1 : 0;
    return count;
}

// The slot indexes arrays unchecked, so callers must pass 0 to kSnapshotSlots - 1. With no current
// preset the slot keeps what it had.
void CPresetBrowser::storeSnapshot(int slot)
{
    if (mCurrent == nullptr)
        return;
    mSnapshots[slot] = mCurrent;
    // Shows the slot's load button in the bar. No path here empties a slot again, so it is never
    // toggled back.
    mBar->toggleAction(kSnapshotPoints[slot].loadCommand, true);
    mMorpher->updatePreset(mCurrent, slot);
}

// One command serves both uses: the first click on an empty slot fills it with the current preset,
// later clicks recall that preset. Replacing a filled slot takes the store command.
void CPresetBrowser::loadOrStoreSnapshot(int slot)
{
    // Straight to the load: a snapshot is no step in the history.
    if (mSnapshots[slot] != nullptr)
        loadPreset(mSnapshots[slot], false);
    else
        storeSnapshot(slot);
}

void CPresetBrowser::showMorpher()
{
    if (snapshotCount() < 2) {
        notEnoughSnapshots("entering the morphing view");
        return;
    }
    setView(kMorphView);
}

void CPresetBrowser::addZoom(double delta)
{
    // The slider limits the sum to its range, so zooming in from 4.5 stops at 5.0 and zooming out
    // from 1.0 stops at 0.5. The synchronous notification means the map is rescaled before this
    // returns.
    mZoomSlider->setValue(mZoomSlider->getValue() + delta, juce::sendNotificationSync);
}

void CPresetBrowser::actionListenerCallback(const juce::String& command)
{
    // Both lookups give a negative number when the command is not of their kind, which is what the
    // slot branches below test.
    const int loadSlot = snapshotSlotOfLoadCommand(command.toRawUTF8());
    const int storeSlot = snapshotSlotOfStoreCommand(command.toRawUTF8());

    if (command == CPresetBrowserBar::kCmdPrev) {
        if (!mBackHistory.empty()) {
            // The mirror of navigateTo: the current entry moves to the other history before the
            // target is taken off this one. Calling navigateTo instead would clear the forward
            // history that is being built here.
            if (mCurrent != nullptr)
                mForwardHistory.push_back(mCurrent);
            // Copied out first, because pop_back destroys the element.
            const CPresetCacheEntry* entry = mBackHistory.back();
            mBackHistory.pop_back();
            loadPreset(entry, false);
        }
    } else if (command == CPresetBrowserBar::kCmdNext) {
        if (!mForwardHistory.empty()) {
            if (mCurrent != nullptr)
                mBackHistory.push_back(mCurrent);
            const CPresetCacheEntry* entry = mForwardHistory.back();
            mForwardHistory.pop_back();
            loadPreset(entry, false);
        }
    } else if (command == CPresetBrowserBar::kCmdZoomIn) {
        addZoom(1.0);
    } else if (command == CPresetBrowserBar::kCmdZoomOut) {
        addZoom(-1.0);
    } else if (command == CPresetBrowserBar::kCmdZoomActual) {
        mZoomSlider->setValue(1.0, juce::sendNotificationSync);
    } else if (command == CPresetBrowserBar::kCmdZoomFill) {
        // 0.5 is the low end of the slider's range, where the whole map fits the view.
        mZoomSlider->setValue(0.5, juce::sendNotificationSync);
    } else if (command == CPresetBrowserBar::kCmdShowMap) {
        setView(kMapView);
    } else if (command == CPresetBrowserBar::kCmdShowList) {
        setView(kListView);
    } else if (command == CPresetBrowserBar::kCmdShowMorpher) {
        showMorpher();
    } else if (loadSlot >= 0) {
        loadOrStoreSnapshot(loadSlot);
    } else if (storeSlot >= 0) {
        storeSnapshot(storeSlot);
    } else if (command == CPresetBrowserBar::kCmdTools) {
        // False means the browser may already have been deleted, so this returns without reaching
        // the bar updates below.
        if (!runToolsMenu())
            return;
    }
    // Previous and next change both histories without touching the buttons, so their state is
    // derived again from what the histories now hold.
    mBar->enableAction(CPresetBrowserBar::kCmdPrev, !mBackHistory.empty());
    mBar->enableAction(CPresetBrowserBar::kCmdNext, !mForwardHistory.empty());
}

void CPresetBrowser::sliderValueChanged(juce::Slider* slider)
{
    if (slider != mZoomSlider.get())
        return;
    auto* map = dynamic_cast<CPresetMapComponent*>(mViewport->getViewedComponent());
    if (map == nullptr)
        return;
    // Keeps the map point at the centre of the view there, within the map.
    const int oldSize = static_cast<int>(kMapSize * map->getZoomFactor());
    const juce::Rectangle<int> area = mViewport->getViewArea();
    // The centre of the view as a fraction of the map, which stays the same at any zoom. With the
    // view at 256 on a 1024 pixel map, (256 + 256) / 1024 = 0.5.
    const double cx = (area.getX() + area.getWidth() * 0.5) / oldSize;
    const double cy = (area.getY() + area.getHeight() * 0.5) / oldSize;

    const float zoom = static_cast<float>(slider->getValue());
    map->setZoomFactor(zoom);

    // Going on to zoom 2.0 gives a size of 2048, a limit of 1536 and x = 1024 - 256 = 768, so the
    // point at 0.5 is again in the middle.
    const int newSize = static_cast<int>(kMapSize * zoom);
    const int limit = newSize - kViewSize;
    int x = static_cast<int>(cx * newSize) - mViewport->getViewWidth() / 2;
    int y = static_cast<int>(cy * newSize) - mViewport->getViewHeight() / 2;
    // The upper limit is applied first and zero last, so the position is never negative. At zoom
    // 0.5 the limit is 0 and the map sits at the origin.
    x = juce::jmax(0, juce::jmin(x, limit));
    y = juce::jmax(0, juce::jmin(y, limit));
    mViewport->setViewPosition(x, y);
}

// The zoom buttons are turned into the bar's commands, so a zoom takes the same path whichever way
// it was asked for.
void CPresetBrowser::buttonClicked(juce::Button* button)
{
    if (button == mZoomOut.get())
        actionListenerCallback(CPresetBrowserBar::kCmdZoomOut);
    else if (button == mZoomIn.get())
        actionListenerCallback(CPresetBrowserBar::kCmdZoomIn);
    else if (button == mZoomActual.get())
        actionListenerCallback(CPresetBrowserBar::kCmdZoomActual);
    else if (button == mZoomFill.get())
        actionListenerCallback(CPresetBrowserBar::kCmdZoomFill);
}

bool CPresetBrowser::editMapSettings(CPresetCache&)
{
    return MapBuilderSettings::editWeights(BrowserModals::current(), this);
}

bool CPresetBrowser::runToolsMenu()
{
    juce::PopupMenu menu;
    menu.addItem(kComparePresets, "Compare presets");
    menu.addItem(kBuildMdsData, "Build preset data for MDS");
    menu.addItem(kInsertCoordinates, "Insert coordinates and save");
    menu.addItem(kBuildBackgroundImage, "Build background image");
    menu.addItem(kRunMds, "MDS");
    menu.addItem(kShowInfos, "Show infos");

    switch (BrowserModals::current().showPopupMenu(menu)) {
    case kComparePresets:
        if (snapshotCount() >= 2)
            mMorpher->debugDumpSnapshots();
        else
            notEnoughSnapshots("comparing presets");
        return true;
    case kInsertCoordinates:
        return false;
    case kBuildBackgroundImage: {
        // A separate cache read from the file, so the entries that the views and the history point
        // to are not disturbed.
        CPresetCache cache;
        cache.loadCache(mSupport->getDefPresetCacheFName().c_str(), mSupport->getPluginSpecific());
        cache.computeBackImage(mSupport);
        return true;
    }
    case kRunMds: {
        CPresetCache cache;
        // Cancelling the dialog leaves before the build starts, with the map unchanged.
        if (!editMapSettings(cache))
            return true;
        FeatureVectors features;
        // The order matters: buildCache fills the feature vectors, the scaler turns them into map
        // points, and updateCache takes those points back into the same cache.
        cache.buildCache(mSupport, features);
        std::vector<MapPoint> points;
        CMDSScalerEngine().scale(points, features);
        cache.updateCache(mSupport, points);
        // The plug-in may delete this browser here.
        forceReloading();
        return false;
    }
    case kShowInfos:
        mMorpher->debugShowInfos();
        return true;
    default:
        return true;
    }
}

// At most one view is visible; a value outside the View enum hides all three.
void CPresetBrowser::setView(int view)
{
    mViewport->setVisible(view == kMapView);
    mList->setVisible(view == kListView);
    mMorpher->setVisible(view == kMorphView);
}

// The range check belongs here because storeSnapshot indexes with the slot as it is; a slot
// outside the range is ignored.
void CPresetBrowser::saveSnap(int slot)
{
    if (slot >= 0 && slot < kSnapshotSlots)
        storeSnapshot(slot);
}

void CPresetBrowser::loadSnap(int slot)
{
    if (slot >= 0 && slot < kSnapshotSlots)
        loadOrStoreSnapshot(slot);
}

void CPresetBrowser::addInstance(ISoundMapSupport* support)
{
    auto* window = new SoundMapWindow(support);
    window->setVisible(true);
}

// A fixed layout that does not look at the component's size. The three views share one rectangle
// because setView shows one at a time, and the right column stacks without gaps: 30 + 128 = 158, +
// 24 = 182, + 23 = 205.
void CPresetBrowser::resized()
{
    mBar->setBounds(0, 0, 640, 30);
    mList->setBounds(0, 30, kViewSize, kViewSize);
    mMorpher->setBounds(0, 30, kViewSize, kViewSize);
    mViewport->setBounds(0, 30, kViewSize, kViewSize);
    mNavigator->setBounds(512, 30, 128, 128);
    mZoomSlider->setBounds(512, 158, 128, 24);
    mZoomOut->setBounds(512, 182, 34, 23);
    mZoomIn->setBounds(544, 182, 34, 23);
    mZoomActual->setBounds(576, 182, 34, 23);
    mZoomFill->setBounds(608, 182, 34, 23);
    mSelector->setBounds(512, 205, 128, 336);
}

void CPresetBrowser::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::white);
}
