/*
 * Shows four preset snapshots around a compass and passes mouse gestures on it to the morphing
 * base class. updatePreset fills a slot with a map entry for the name, marker and position, and
 * with the plug-in's current chunk for the sound. Clicking a filled slot's button sends that
 * point's command to the action listeners. One table, indexed by slot, supplies the fixed layout,
 * commands and captions, so slot numbers must agree across it, the widgets and the slot arrays.
 */
#include "browser/CMorpherComponent.h"

#include "browser/NameText.h"
#include "browser/PresetCacheEntry.h"
#include "browser/PresetMapButton.h"
#include "core/ISoundMapSupport.h"

#include <cmath>
#include <cstring>
#include <locale>
#include <sstream>

namespace {

const juce::Colour kTextColour(0xffdce0df);
constexpr float kFontHeight = 15.0f;

// One compass point: slotPoint is where the morph places the slot, while the rectangles place its
// widgets and caption. All are pixels in the 512 x 512 view.
struct Point {
    const char* name;
    const char* command;
    juce::Point<float> slotPoint;
    juce::Rectangle<int> label, button;
    const char* caption;
    juce::Rectangle<int> captionBox;
};

// By slot. The captions number the snapshots as the user's memories do:
// West 1, North 2, South 3, East 4.
const Point kPoints[CMorpherUtil::kSlots] = {
    {"North", "FN", {256, 32}, {272, 72, 104, 16}, {240, 33, 32, 32}, "Snap #2", {295, 55, 57, 14}},
    {"East", "FE", {480, 256}, {360, 296, 104, 16}, {447, 240, 32, 32}, "Snap #4", {403, 276, 57, 14}},
    {"South", "FS", {256, 480}, {128, 440, 104, 16}, {240, 447, 32, 32}, "Snap #3", {151, 424, 57, 14}},
    {"West", "FW", {32, 256}, {40, 224, 104, 16}, {34, 240, 32, 32}, "Snap #1", {59, 204, 57, 14}},
};

// Labels and buttons are made West, North, South, East.
constexpr int kCreationOrder[CMorpherUtil::kSlots] = {CMorpherComponent::kWest, CMorpherComponent::kNorth,
                                                      CMorpherComponent::kSouth, CMorpherComponent::kEast};

juce::String entryName(const CPresetCacheEntry& entry)
{
    // The length is capped at the array's size, so a name that fills it without a terminating zero
    // is not read past its end.
    return nameToString(std::string(entry.name, strnlen(entry.name, sizeof(entry.name))));
}

}  // namespace

// For example, 2.5 with width 6, precision 3, the fixed flag and fill '0' gives "02.500". A
// precision of 0 keeps the stream's default of 6 digits, so it cannot ask for no decimals.
std::string stringify(double value, int width, int precision, std::ios_base::fmtflags flags, char fill)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    if (width > 0)
        out.width(width);
    if (precision > 0)
        out.precision(precision);
    // Replaces the whole flag set rather than adding to it.
    if (flags != std::ios_base::fmtflags())
        out.flags(flags);
    if (fill != 0)
        out.fill(fill);
    out << value;
    return out.str();
}

CMorpherComponent::CMorpherComponent(ISoundMapSupport* support)
{
    // Creation order becomes child order, while the arrays stay indexed by slot. The labels are
    // all added before the buttons, so the buttons lie above them.
    for (const int slot : kCreationOrder) {
        auto label = std::make_unique<juce::Label>(juce::String(), "<no preset loaded>");
        label->setFont(juce::Font(kFontHeight, juce::Font::plain));
        label->setJustificationType(juce::Justification::centredLeft);
        label->setEditable(false, false, false);
        label->setColour(juce::Label::textColourId, kTextColour);
        addAndMakeVisible(*label);
        mLabels[slot] = std::move(label);
    }
    for (const int slot : kCreationOrder) {
        auto button = std::make_unique<PresetMapButton>(kPoints[slot].name);
        button->addListener(this);
        addAndMakeVisible(*button);
        mButtons[slot] = std::move(button);
    }
    mCompass = juce::ImageCache::getFromMemory(compass3inverted_png, compass3inverted_pngSize);

    mSupport = support;
    // Filled before morphingInit is handed this component, so the points are there from its first
    // use.
    for (int slot = 0; slot < kSlots; ++slot)
        mSlotPoints[slot] = kPoints[slot].slotPoint;
    morphingInit(this, support);

    // addAndMakeVisible has shown them, but an empty slot has nothing to recall; updatePreset
    // shows each button once its slot is filled.
    for (auto& button : mButtons)
        button->setVisible(false);
    // Calls resized, so the labels and buttons must exist by now.
    setSize(kViewSize, kViewSize);
}

CMorpherComponent::~CMorpherComponent()
{
    for (auto& button : mButtons)
        button->removeListener(this);
}

void CMorpherComponent::updatePreset(const CPresetCacheEntry* entry, int slot)
{
    // Null does not clear a slot: it leaves the earlier snapshot, label and marker in place.
    if (entry == nullptr || slot < 0 || slot >= kSlots)
        return;
    // Only the pointer is kept, and getSnapshot and the comparison text read it later, so the
    // entry must stay alive while it is in the slot.
    mSlotEntries[slot] = entry;
    mLabels[slot]->setText(entryName(*entry), juce::dontSendNotification);
    mButtons[slot]->setMarkerCategory(entry->category);
    mButtons[slot]->repaint();
    mButtons[slot]->setVisible(true);
    // The sound of this moment, edits since the last load included.
    if (mSupport != nullptr)
        mSlotProgrammes[slot] = mSupport->getCurrentChunk();
}

void CMorpherComponent::mouseDown(const juce::MouseEvent& e)
{
    morphingMouseDown(e);
}

void CMorpherComponent::mouseDrag(const juce::MouseEvent& e)
{
    morphingMouseDrag(e);
}

void CMorpherComponent::mouseUp(const juce::MouseEvent& e)
{
    morphingMouseUp(e);
}

void CMorpherComponent::resized()
{
    for (int slot = 0; slot < kSlots; ++slot) {
        mLabels[slot]->setBounds(kPoints[slot].label);
        mButtons[slot]->setBounds(kPoints[slot].button);
    }
}

void CMorpherComponent::paint(juce::Graphics& g)
{
    // Visible where the picture is transparent, or everywhere if it could not be loaded.
    g.fillAll(juce::Colours::white);
    // Stretches the whole picture over the view, whatever its own size.
    if (mCompass.isValid())
        g.drawImage(mCompass, 0, 0, kViewSize, kViewSize, 0, 0, mCompass.getWidth(), mCompass.getHeight());
    g.setColour(kTextColour);
    g.setFont(juce::Font(kFontHeight, juce::Font::plain));
    for (const Point& point : kPoints)
        g.drawText(point.caption, point.captionBox, juce::Justification::centred, true);
    // Comes last, so what it draws lies over the picture and the captions; the child labels and
    // buttons are painted later still.
    drawMorphBackground(g);
}

void CMorpherComponent::buttonClicked(juce::Button* button)
{
    for (int slot = 0; slot < kSlots; ++slot)
        if (button == mButtons[slot].get())
            sendActionMessage(kPoints[slot].command);
}

juce::String CMorpherComponent::snapshotComparisonText() const
{
    std::string text = "\n\n\nCouple, Dist. carte\n";
    for (int a = 0; a < kSlots; ++a) {
        // Starting at a + 1 takes each pair once and no slot with itself: four filled slots give
        // six lines, from North-East to South-West.
        for (int b = a + 1; b < kSlots; ++b) {
            const CPresetCacheEntry* first = mSlotEntries[a];
            const CPresetCacheEntry* second = mSlotEntries[b];
            if (first == nullptr || second == nullptr)
                continue;
            const double dx = static_cast<double>(first->x) - second->x;
            const double dy = static_cast<double>(first->y) - second->y;
            // Entries 3 apart in x and 4 in y give a line such as "North-East, 5". Zero width and
            // precision keep the stream's defaults, so a distance has at most six significant
            // digits.
            text += std::string(kPoints[a].name) + "-" + kPoints[b].name + ", " +
                    stringify(std::sqrt(dx * dx + dy * dy), 0, 0, std::ios_base::dec, 0) + "\n";
        }
    }
    return juce::String(text);
}

void CMorpherComponent::debugDumpSnapshots()
{
    juce::SystemClipboard::copyTextToClipboard(snapshotComparisonText());
}

void CMorpherComponent::debugShowInfos()
{
}

const CPresetCacheEntry* CMorpherComponent::getSnapshot(int slot) const
{
    // Null means either a slot number out of range or a slot not yet filled.
    return slot >= 0 && slot < kSlots ? mSlotEntries[slot] : nullptr;
}

juce::Label* CMorpherComponent::getLabel(int slot) const
{
    // The component keeps ownership; the pointer is valid only as long as the component lives.
    return slot >= 0 && slot < kSlots ? mLabels[slot].get() : nullptr;
}

PresetMapButton* CMorpherComponent::getButton(int slot) const
{
    return slot >= 0 && slot < kSlots ? mButtons[slot].get() : nullptr;
}
