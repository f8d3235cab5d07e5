/*
 * Lets the user edit the four weights in CPresetCache::sWeights on sliders in a modal dialog.
 * editWeights copies the weights into the sliders, runs the dialog and copies them back only when
 * it ended with kAccepted, which the OK button hands to the dialog window. Keys, row texts, rows
 * and weights are four parallel lists joined by index alone, so a change of order in one needs the
 * same change in the others.
 */
#include "browser/MapBuilderSettings.h"

#include "browser/BrowserModals.h"
#include "browser/CMapLookAndFeel.h"
#include "browser/CPresetCache.h"

const juce::String MapBuilderSettings::kWeightInst("Inst");
const juce::String MapBuilderSettings::kWeightAttribs("Att");
const juce::String MapBuilderSettings::kWeightParams("Par");
const juce::String MapBuilderSettings::kWeightMatrix("Matx");

namespace {

struct RowText {
    const char* label;
    const char* sliderName;
};
// In the order of the keys and of CPresetCache::sWeights.
constexpr RowText kRowTexts[4] = {
    {"Instrument Weight:", "slider inst"},
    {"Attributes Weight:", "slider attribs"},
    {"Parameters Weight:", "slider params"},
    {"Matrix Weight:", "slider matrix"},
};

// Pointers rather than copies: taking an address does not depend on the strings having been
// constructed, so this table needs no order among static objects.
const juce::String* const kKeys[4] = {&MapBuilderSettings::kWeightInst, &MapBuilderSettings::kWeightAttribs,
                                      &MapBuilderSettings::kWeightParams, &MapBuilderSettings::kWeightMatrix};

constexpr int kWidth = 500;
constexpr int kHeight = 220;
constexpr int kRowHeight = 24;

}  // namespace

MapBuilderSettings::MapBuilderSettings()
{
    for (int i = 0; i < 4; ++i) {
        Row& row = mRows[static_cast<size_t>(i)];
        row.label = std::make_unique<juce::Label>("new label", kRowTexts[i].label);
        row.label->setFont(juce::Font(15.0f, juce::Font::plain));
        row.label->setJustificationType(juce::Justification::centredLeft);
        row.label->setEditable(false, false, false);
        row.label->setColour(juce::Label::textColourId, CMapLookAndFeel::kForeColor);
        row.label->setColour(juce::TextEditor::textColourId, juce::Colours::black);
        row.label->setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x00000000));
        addAndMakeVisible(row.label.get());

        row.slider = std::make_unique<juce::Slider>(kRowTexts[i].sliderName);
        // An interval of 0 makes the slider continuous. The range also clamps, so a weight of 12
        // would show, and be written back on OK, as 10.
        row.slider->setRange(0.0, 10.0, 0.0);
        row.slider->setSliderStyle(juce::Slider::LinearHorizontal);
        row.slider->setTextBoxStyle(juce::Slider::TextBoxRight, false, 80, 20);
        row.slider->addListener(this);
        addAndMakeVisible(row.slider.get());
    }
    mOkButton = std::make_unique<juce::TextButton>("new button");
    mOkButton->setButtonText("OK");
    mOkButton->setColour(juce::TextButton::buttonColourId, CMapLookAndFeel::kBackColor);
    mOkButton->setColour(juce::TextButton::textColourOnId, CMapLookAndFeel::kForeColor);
    mOkButton->addListener(this);
    addAndMakeVisible(mOkButton.get());

    setSize(kWidth, kHeight);
}

MapBuilderSettings::~MapBuilderSettings()
{
    // The widgets are still alive here, as the members that own them are destroyed after this
    // body.
    for (Row& row : mRows)
        row.slider->removeListener(this);
    mOkButton->removeListener(this);
}

juce::Slider* MapBuilderSettings::sliderFor(const juce::String& key) const
{
    for (int i = 0; i < 4; ++i)
        if (key == *kKeys[i])
            return mRows[static_cast<size_t>(i)].slider.get();
    return nullptr;
}

void MapBuilderSettings::setWeight(const juce::String& key, float value)
{
    // The slider holds the new value at once and only the listener call is deferred, so getWeight
    // may follow directly.
    if (juce::Slider* slider = sliderFor(key))
        slider->setValue(value, juce::sendNotificationAsync);
}

float MapBuilderSettings::getWeight(const juce::String& key) const
{
    const juce::Slider* slider = sliderFor(key);
    return slider != nullptr ? static_cast<float>(slider->getValue()) : 0.0f;
}

void MapBuilderSettings::buttonClicked(juce::Button* button)
{
    if (button != mOkButton.get())
        return;
    // Outside a dialog window the click does nothing.
    if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState(kAccepted);
}

void MapBuilderSettings::sliderValueChanged(juce::Slider*)
{
}

void MapBuilderSettings::paint(juce::Graphics& g)
{
    g.fillAll(CMapLookAndFeel::kBackColor);
}

void MapBuilderSettings::resized()
{
    for (int i = 0; i < 4; ++i) {
        // Rows start at y 8, 32, 56 and 80, so the last ends at 104, above the button's 144.
        const int y = 8 + kRowHeight * i;
        mRows[static_cast<size_t>(i)].label->setBounds(8, y, 150, kRowHeight);
        mRows[static_cast<size_t>(i)].slider->setBounds(184, y, 280, kRowHeight);
    }
    mOkButton->setBounds(209, 144, 150, kRowHeight);
}

bool MapBuilderSettings::editWeights(BrowserModals& modals, juce::Component* centreAround)
{
    MapBuilderSettings settings;
    for (int i = 0; i < 4; ++i)
        settings.setWeight(*kKeys[i], CPresetCache::sWeights[i]);
    // settings lives on this stack frame, so the call must not return before the dialog has ended;
    // the sliders are read below.
    const int result = modals.runModalDialog("Generation settings", settings, centreAround, juce::Colours::white, true,
                                             false);
    if (result != kAccepted)
        return false;
    for (int i = 0; i < 4; ++i)
        CPresetCache::sWeights[i] = settings.getWeight(*kKeys[i]);
    return true;
}
