#pragma once
#include "browser/IPresetSelector.h"
#include "browser/SnapshotPoints.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class CInstSelectorComponent;
class CMapNavigator;
class CMorpherComponent;
class CPresetBrowserBar;
class CPresetCache;
class CPresetListComponent;
class CPresetMapComponent;
class ISoundMapSupport;
class SliderExt;
struct CPresetCacheEntry;
namespace juce_ov {
class Viewport;
}

// The content of the "Sound MAP" window: the bar above three views of one
// area (the map in its viewport, the list, the morph view), the navigator,
// the zoom controls and the category selector on the right. It keeps the
// navigation history and the four snapshot slots, handles every command of
// the bar, the zoom buttons and the morph view, and is the one place where
// the views load presets into the plug-in.
class CPresetBrowser : public juce::Component,
                       public juce::ChangeListener,
                       public juce::ActionListener,
                       public IPresetSelector,
                       public juce::Slider::Listener,
                       public juce::Button::Listener {
public:
    enum View { kMapView = 0, kListView = 1, kMorphView = 2 };

    explicit CPresetBrowser(ISoundMapSupport* support);
    ~CPresetBrowser() override;

    // From the category selector: its mask filters map and list.
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    // The commands of the bar, the morph view and the zoom buttons.
    void actionListenerCallback(const juce::String& command) override;
    // Asks the plug-in to close the browser, which may delete it before this
    // returns: callers touch nothing of it afterwards.
    void forceReloading() override;
    // Makes the entry current and shows it in every view; unless external,
    // loads it into the plug-in first. A call while one runs is dropped.
    virtual void loadPreset(const CPresetCacheEntry* entry, bool external);
    // A pick in a view: recorded in the history, then loaded.
    void selectPreset(const CPresetCacheEntry* entry) override;
    // A preset the plug-in already holds: recorded, shown, not loaded again.
    virtual void externalSelectPreset(const CPresetCacheEntry* entry);
    void sliderValueChanged(juce::Slider* slider) override;
    void buttonClicked(juce::Button* button) override;

    // A preset the plug-in loaded, as its id; ids the map does not know are ignored.
    void externalLoadPreset(int presetId);
    // The "Generation settings" dialog over the map-building weights: whether
    // the user accepted it. The cache is not used.
    bool editMapSettings(CPresetCache& cache);

    // Nothing in the system calls these four.
    void setView(int view);
    void saveSnap(int slot);
    void loadSnap(int slot);
    // Opens a window of its own holding a new browser; the window deletes
    // itself when closed.
    static void addInstance(ISoundMapSupport* support);

    void resized() override;
    void paint(juce::Graphics& g) override;

    const std::vector<const CPresetCacheEntry*>& getBackHistory() const { return mBackHistory; }
    const std::vector<const CPresetCacheEntry*>& getForwardHistory() const { return mForwardHistory; }
    const CPresetCacheEntry* getCurrentEntry() const { return mCurrent; }
    const CPresetCacheEntry* getSnapshot(int slot) const { return mSnapshots[slot]; }

    CPresetListComponent& getListView() { return *mList; }
    CMorpherComponent& getMorphView() { return *mMorpher; }
    juce_ov::Viewport& getMapViewport() { return *mViewport; }
    CPresetMapComponent& getMapView();
    CInstSelectorComponent& getCategorySelector() { return *mSelector; }
    CMapNavigator& getNavigator() { return *mNavigator; }
    SliderExt& getZoomSlider() { return *mZoomSlider; }
    CPresetBrowserBar& getBar() { return *mBar; }

    // The zoom buttons' artwork: PNG files compiled into the program.
    static const char zoomout_png[];
    static const int zoomout_pngSize;
    static const char zoomoutdown_png[];
    static const int zoomoutdown_pngSize;
    static const char zoomin_png[];
    static const int zoomin_pngSize;
    static const char zoomindown_png[];
    static const int zoomindown_pngSize;
    static const char zoomactual_png[];
    static const int zoomactual_pngSize;
    static const char zoomactualdown_png[];
    static const int zoomactualdown_pngSize;
    static const char zoomfill_png[];
    static const int zoomfill_pngSize;
    static const char zoomfilldown_png[];
    static const int zoomfilldown_pngSize;

private:
    // Records the move in the history, then loads; the current entry again does nothing.
    void navigateTo(const CPresetCacheEntry* entry, bool external);
    void storeSnapshot(int slot);
    void loadOrStoreSnapshot(int slot);
    void showMorpher();
    int snapshotCount() const;
    // False when the bar must not be touched afterwards.
    bool runToolsMenu();
    void addZoom(double delta);

    ISoundMapSupport* mSupport;
    std::vector<const CPresetCacheEntry*> mBackHistory;
    std::vector<const CPresetCacheEntry*> mForwardHistory;
    const CPresetCacheEntry* mCurrent = nullptr;
    const CPresetCacheEntry* mSnapshots[kSnapshotSlots] = {};
    int mLoading = 0;

    std::unique_ptr<CPresetListComponent> mList;
    std::unique_ptr<CMorpherComponent> mMorpher;
    std::unique_ptr<juce_ov::Viewport> mViewport;  // owns the map view
    std::unique_ptr<CInstSelectorComponent> mSelector;
    std::unique_ptr<CMapNavigator> mNavigator;
    std::unique_ptr<SliderExt> mZoomSlider;
    std::unique_ptr<CPresetBrowserBar> mBar;
    std::unique_ptr<juce::ImageButton> mZoomOut;
    std::unique_ptr<juce::ImageButton> mZoomIn;
    std::unique_ptr<juce::ImageButton> mZoomActual;
    std::unique_ptr<juce::ImageButton> mZoomFill;

    JUCE_DECLARE_NON_COPYABLE(CPresetBrowser)
};
