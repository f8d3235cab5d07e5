/*
 * Turns clicks on the toolbar into command strings for its action listeners and shows the state
 * they set: the preset name, which history buttons are enabled and which snapshots can be
 * recalled. It keeps no history or snapshots itself; a listener reports back through
 * setPresetName, enableAction and toggleAction, which find the button by the same command strings.
 * Each snapshot memory has a save and a load button on the same spot, and showing the load button
 * covers the save button. Buttons are indexed by place from left to right, commands by slot, and
 * two small mappings convert between them.
 */
#include "browser/CPresetBrowserBar.h"

#include "browser/BrowserImageButton.h"
#include "browser/SnapshotPoints.h"

// The snapshot commands come from the one table of compass points, which is
// constant-initialised, so these may read it during static initialisation.
const juce::String CPresetBrowserBar::kCmdPrev("<");
const juce::String CPresetBrowserBar::kCmdNext(">");
const juce::String CPresetBrowserBar::kCmdZoomIn("ZI");
const juce::String CPresetBrowserBar::kCmdZoomOut("ZO");
const juce::String CPresetBrowserBar::kCmdZoomActual("ZA");
const juce::String CPresetBrowserBar::kCmdZoomFill("ZF");
const juce::String CPresetBrowserBar::kCmdShowMap("SM");
const juce::String CPresetBrowserBar::kCmdShowList("SL");
// Commands are compared as whole strings, so sharing the start "SM" with the map command causes no
// mix-up.
const juce::String CPresetBrowserBar::kCmdShowMorpher("SMo");
const juce::String CPresetBrowserBar::kCmdSnapWest(kSnapshotPoints[kSnapWest].loadCommand);
const juce::String CPresetBrowserBar::kCmdSnapNorth(kSnapshotPoints[kSnapNorth].loadCommand);
const juce::String CPresetBrowserBar::kCmdSnapSouth(kSnapshotPoints[kSnapSouth].loadCommand);
const juce::String CPresetBrowserBar::kCmdSnapEast(kSnapshotPoints[kSnapEast].loadCommand);
// The store commands, which the bar sends for a click with Shift held; the four above go out for a
// plain click.
const juce::String CPresetBrowserBar::kCmdSnapWestAlt(kSnapshotPoints[kSnapWest].storeCommand);
const juce::String CPresetBrowserBar::kCmdSnapNorthAlt(kSnapshotPoints[kSnapNorth].storeCommand);
const juce::String CPresetBrowserBar::kCmdSnapSouthAlt(kSnapshotPoints[kSnapSouth].storeCommand);
const juce::String CPresetBrowserBar::kCmdSnapEastAlt(kSnapshotPoints[kSnapEast].storeCommand);
const juce::String CPresetBrowserBar::kCmdTools("T");

namespace {

// Slot of each memory number's place, West to East as the bar lays them out.
constexpr int kSlotOfPlace[4] = {kSnapWest, kSnapNorth, kSnapSouth, kSnapEast};

// The reverse of kSlotOfPlace: memory numbers count from 1 and places from 0, so memory #3 is
// place 2. The two mappings must agree, or a command would act on a different button from the one
// that sends it.
int placeOfSlot(int slot)
{
    return kSnapshotPoints[slot].memoryNumber - 1;
}

juce::Image image(const char* data, int size)
{
    return embeddedImage(data, size);
}

// Each place's images: save, load ("on") and pressed, West to East.
struct PlaceImages {
    const char* save;
    // Sizes are held by address and read when an image is made, so filling this table does not
    // depend on their values being initialised already.
    const int* saveSize;
    const char* load;
    const int* loadSize;
    const char* down;
    const int* downSize;
};

const PlaceImages kPlaceImages[4] = {
    {CPresetBrowserBar::snap1_png, &CPresetBrowserBar::snap1_pngSize, CPresetBrowserBar::snap1on_png,
     &CPresetBrowserBar::snap1on_pngSize, CPresetBrowserBar::snap1down_png, &CPresetBrowserBar::snap1down_pngSize},
    {CPresetBrowserBar::snap2_png, &CPresetBrowserBar::snap2_pngSize, CPresetBrowserBar::snap2on_png,
     &CPresetBrowserBar::snap2on_pngSize, CPresetBrowserBar::snap2down_png, &CPresetBrowserBar::snap2down_pngSize},
    {CPresetBrowserBar::snap3_png, &CPresetBrowserBar::snap3_pngSize, CPresetBrowserBar::snap3on_png,
     &CPresetBrowserBar::snap3on_pngSize, CPresetBrowserBar::snap3down_png, &CPresetBrowserBar::snap3down_pngSize},
    {CPresetBrowserBar::snap4_png, &CPresetBrowserBar::snap4_pngSize, CPresetBrowserBar::snap4on_png,
     &CPresetBrowserBar::snap4on_pngSize, CPresetBrowserBar::snap4down_png, &CPresetBrowserBar::snap4down_pngSize},
};

// Takes a place, not a slot. True picks the picture for a filled memory, false the one for saving.
juce::Image snapshotImage(int place, bool load)
{
    const PlaceImages& images = kPlaceImages[place];
    return load ? image(images.load, *images.loadSize) : image(images.save, *images.saveSize);
}

juce::Image snapshotDownImage(int place)
{
    return image(kPlaceImages[place].down, *kPlaceImages[place].downSize);
}

// The colours are ARGB. Alpha 00 makes the first two overlays fully transparent, so a pressed
// button shows its own pressed picture untinted; the tools button has no such picture and is
// marked by a tint of alpha 8f, 143 of 255.
const juce::Colour kSnapshotDownOverlay(0x00000000u);
const juce::Colour kButtonDownOverlay(0x00df3e25u);
const juce::Colour kToolsDownOverlay(0x8fdf3e25u);

// The bar is parent and listener, but the caller must keep the returned pointer, since dropping it
// removes the button from the bar. Buttons start visible; the constructor hides some of them
// afterwards.
std::unique_ptr<juce::ImageButton> makeButton(juce::Component& bar, juce::Button::Listener& listener,
                                              const juce::String& id, const juce::String& tooltip)
{
    auto button = std::make_unique<juce::ImageButton>(id);
    button->setComponentID(id);
    button->setTooltip(tooltip);
    button->addListener(&listener);
    bar.addAndMakeVisible(*button);
    return button;
}

}  // namespace

CPresetBrowserBar::CPresetBrowserBar()
{
    for (int place = 0; place < 4; ++place) {
        const juce::String number(place + 1);
        mSaveButtons[place] = makeButton(*this, *this,
                                         "save " + juce::String(kSnapshotPoints[kSlotOfPlace[place]].name),
                                         "Save current preset to snapshot memory #" + number);
        setUpBrowserImageButton(*mSaveButtons[place], snapshotImage(place, false), snapshotDownImage(place),
                                kSnapshotDownOverlay);
    }
    // Added after the save buttons so that they lie above them: both sets have the same bounds,
    // and a visible load button has to cover its save button and take the clicks.
    for (int place = 0; place < 4; ++place) {
        const juce::String number(place + 1);
        mLoadButtons[place] = makeButton(
            *this, *this, "load " + juce::String(kSnapshotPoints[kSlotOfPlace[place]].name),
            "Load preset from snapshot memory #" + number + " (press \"Shift\" key to save)");
        setUpBrowserImageButton(*mLoadButtons[place], snapshotImage(place, true), snapshotDownImage(place),
                                kSnapshotDownOverlay);
    }
    mPrevious = makeButton(*this, *this, "previous", "Load previous preset from navigation history");
    setUpBrowserImageButton(*mPrevious, image(arrowprevious_png, arrowprevious_pngSize),
                            image(arrowpreviousdown_png, arrowpreviousdown_pngSize), kButtonDownOverlay);
    mNext = makeButton(*this, *this, "next", "Load next preset in navigation history");
    setUpBrowserImageButton(*mNext, image(arrownext_png, arrownext_pngSize),
                            image(arrownextdown_png, arrownextdown_pngSize), kButtonDownOverlay);

    // A text editor used as a display: read-only, without caret or popup menu, its text set
    // through setPresetName.
    mPresetName = std::make_unique<juce::TextEditor>("preset name");
    mPresetName->setComponentID("preset name");
    mPresetName->setTooltip("Current preset name");
    mPresetName->setMultiLine(false);
    mPresetName->setReadOnly(true);
    mPresetName->setScrollbarsShown(false);
    mPresetName->setCaretVisible(false);
    mPresetName->setPopupMenuEnabled(false);
    mPresetName->setColour(juce::TextEditor::textColourId, juce::Colours::lime);
    mPresetName->setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x00ffffffu));
    mPresetName->setColour(juce::TextEditor::shadowColourId, juce::Colour(0x00000000u));
    // False keeps this placeholder from sending a text change message.
    mPresetName->setText("<preset>", false);
    addAndMakeVisible(*mPresetName);

    mShowMap = makeButton(*this, *this, "map", "Show presets using a map");
    setUpBrowserImageButton(*mShowMap, image(map_png, map_pngSize), image(mapdown_png, mapdown_pngSize),
                            kButtonDownOverlay);
    mShowList = makeButton(*this, *this, "list", "Show presets using a traditional list");
    setUpBrowserImageButton(*mShowList, image(columns_png, columns_pngSize),
                            image(columnsdown_png, columnsdown_pngSize), kButtonDownOverlay);
    mTools = makeButton(*this, *this, "tools", {});
    // An empty pressed picture makes the button keep its normal one while held down, under the
    // overlay colour.
    setUpBrowserImageButton(*mTools, image(toola_png, toola_pngSize), {}, kToolsDownOverlay);
    mShowMorpher = makeButton(*this, *this, "morph", "Show preset morpher view");
    setUpBrowserImageButton(*mShowMorpher, image(compassIcon_png, compassIcon_pngSize),
                            image(compassIcondown_png, compassIcondown_pngSize), kButtonDownOverlay);

    // Decoded once and kept, so paint does not have to do it on each repaint.
    mBackground = image(tbbackground_png, tbbackground_pngSize);

    // The starting state matches a browser with no history and no snapshots. The tools button is
    // set up like the others but hidden, so it takes no clicks.
    mPrevious->setEnabled(false);
    mNext->setEnabled(false);
    mTools->setVisible(false);
    for (auto& button : mLoadButtons)
        button->setVisible(false);
    // Comes last because it calls resized, which places every child without checking for null.
    setSize(640, 30);
}

CPresetBrowserBar::~CPresetBrowserBar()
{
    for (auto& button : mSaveButtons)
        button.reset();
    for (auto& button : mLoadButtons)
        button.reset();
    mPrevious.reset();
    mNext.reset();
    mPresetName.reset();
    mShowMap.reset();
    mShowList.reset();
    mTools.reset();
    mShowMorpher.reset();
}

void CPresetBrowserBar::setPresetName(const juce::String& name)
{
    // Read-only stops typing, not this call. True also sends the editor's change message, unlike
    // the placeholder in the constructor.
    mPresetName->setText(name, true);
}

// Finds the button whose enabled state belongs to a command. For a snapshot's load command that is
// the save button; its load button is reached through loadButtonFor. A command that matches
// nothing gives null, which enableAction ignores.
juce::Button* CPresetBrowserBar::buttonFor(const juce::String& command) const
{
    if (command == kCmdPrev)
        return mPrevious.get();
    if (command == kCmdNext)
        return mNext.get();
    if (command == kCmdShowMap)
        return mShowMap.get();
    if (command == kCmdShowList)
        return mShowList.get();
    if (command == kCmdShowMorpher)
        return mShowMorpher.get();
    if (command == kCmdTools)
        return mTools.get();
    const int slot = snapshotSlotOfLoadCommand(command.toRawUTF8());
    return slot >= 0 ? mSaveButtons[placeOfSlot(slot)].get() : nullptr;
}

// Understands the load commands only; for others it gives null and toggleAction does nothing.
juce::ImageButton* CPresetBrowserBar::loadButtonFor(const juce::String& command) const
{
    const int slot = snapshotSlotOfLoadCommand(command.toRawUTF8());
    return slot >= 0 ? mLoadButtons[placeOfSlot(slot)].get() : nullptr;
}

void CPresetBrowserBar::enableAction(const juce::String& command, bool enabled)
{
    if (juce::Button* button = buttonFor(command))
        button->setEnabled(enabled);
}

// Changes only the load button's visibility. The save button stays in place underneath and shows
// again when the load button is hidden.
void CPresetBrowserBar::toggleAction(const juce::String& command, bool on)
{
    if (juce::ImageButton* button = loadButtonFor(command))
        button->setVisible(on);
}

void CPresetBrowserBar::buttonClicked(juce::Button* button)
{
    // Shift as it is at the click, not when the message arrives.
    const bool store = juce::ModifierKeys::currentModifiers.isShiftDown();
    // Both buttons of a place send the same command, and Shift alone decides which. A plain click
    // on a save button therefore sends the load command, and the browser stores the preset because
    // the slot is still empty.
    for (int place = 0; place < 4; ++place)
        if (button == mSaveButtons[place].get() || button == mLoadButtons[place].get()) {
            const SnapshotPoint& point = kSnapshotPoints[kSlotOfPlace[place]];
            // Action messages are delivered later from the message loop, so this handler has
            // returned before a listener acts. That matters for commands whose handling may end in
            // the bar being deleted.
            sendActionMessage(store ? point.storeCommand : point.loadCommand);
            return;
        }
    if (button == mPrevious.get())
        sendActionMessage(kCmdPrev);
    else if (button == mNext.get())
        sendActionMessage(kCmdNext);
    else if (button == mShowMap.get())
        sendActionMessage(kCmdShowMap);
    else if (button == mShowList.get())
        sendActionMessage(kCmdShowList);
    else if (button == mTools.get())
        sendActionMessage(kCmdTools);
    else if (button == mShowMorpher.get())
        sendActionMessage(kCmdShowMorpher);
}

void CPresetBrowserBar::paint(juce::Graphics& g)
{
    // The grey shows wherever the background picture is transparent.
    g.fillAll(juce::Colour(0xff8c8c8cu));
    g.drawImage(mBackground, juce::Rectangle<float>(0.0f, 0.0f, 640.0f, 30.0f));
}

void CPresetBrowserBar::resized()
{
    for (int place = 0; place < 4; ++place) {
        // The step of 37 is one less than the width of 38, so neighbours overlap by one pixel: the
        // places start at 262, 299, 336 and 373. The load button gets identical bounds because it
        // stands in for the save button.
        mSaveButtons[place]->setBounds(262 + 37 * place, 5, 38, 23);
        mLoadButtons[place]->setBounds(262 + 37 * place, 5, 38, 23);
    }
    mPrevious->setBounds(7, 5, 38, 23);
    mNext->setBounds(44, 5, 38, 23);
    mPresetName->setBounds(87, 7, 137, 19);
    // The three view buttons keep the same step of 37: 521, 558 and 595.
    mShowMap->setBounds(521, 5, 38, 23);
    mShowList->setBounds(558, 5, 38, 23);
    mTools->setBounds(446, 2, 24, 24);
    mShowMorpher->setBounds(595, 5, 38, 23);
}
