/*
 * Keeps a bit mask of the shown preset categories in step with a column of toggles, their icons
 * and two stacked image buttons. Clicks arrive in buttonClicked, while other code can change one
 * category through updateInst. Both alter mCategoryMask first and send the change message last, so
 * a listener that asks getCategoryMask reads the new value. Toggles set from the mask send no
 * notices, which keeps an update from coming back as another click.
 */
#include "browser/CInstSelectorComponent.h"

#include "browser/BrowserImageButton.h"
#include "browser/CMapLookAndFeel.h"
#include "browser/PresetMapButton.h"

namespace {

struct CategoryToggle {
    const char* text;
    const char* tooltip;
};

// The index is the category number, its bit in the mask and its row in the column. Bass at index 2
// is bit value 4, so moving a row changes what existing masks mean.
const CategoryToggle kToggles[CInstSelectorComponent::kCategories] = {
    {"Other", "Hide/Show Other Presets"},
    {"Pad", "Hide/Show Pad Presets"},
    {"Bass", "Hide/Show Bass Presets"},
    {"Lead", "Hide/Show Lead Presets"},
    {"EFX", "Hide/Show EFX Presets"},
    {"FM", "Hide/Show FM Presets"},
    {"Brass", "Hide/Show Brass Presets"},
    {"Percussive", "Hide/Show Percussive Presets"},
    {"Sequence", "Hide/Show Sequence/Arp Presets"},
    {"Strings", "Hide/Show Strings Presets"},
    {"Guitar", "Hide/Show Guitar Presets"},
    {"Keyboard", "Hide/Show Keyboard Presets"},
};

// Rows are 24 high, so the twelve end at 8 + 12 * 24 = 296, above the image buttons at 307. An
// icon of 12 is centred in its row: 8 + (24 - 12) / 2 = 14.
constexpr int kToggleX = 8;
constexpr int kToggleTop = 8;
constexpr int kTogglePitch = 24;
constexpr int kToggleWidth = 112;
constexpr int kIconX = 107;
constexpr int kIconTop = 14;
constexpr int kIconSize = 12;
const juce::Rectangle<int> kAllButtonBounds(42, 307, 38, 23);

}  // namespace

CInstSelectorComponent::CInstSelectorComponent()
{
    // Unlike the browser's other image buttons, these keep their look under the mouse.
    mSelectAll = std::make_unique<juce::ImageButton>();
    setUpBrowserImageButton(*mSelectAll, embeddedImage(all_png, all_pngSize),
                            embeddedImage(alldown_png, alldown_pngSize), juce::Colours::transparentBlack, false);
    mSelectAll->setTooltip("Select all instrument types");
    mUnselectAll = std::make_unique<juce::ImageButton>();
    setUpBrowserImageButton(*mUnselectAll, embeddedImage(none_png, none_pngSize),
                            embeddedImage(nonedown_png, nonedown_pngSize), juce::Colours::transparentBlack, false);
    mUnselectAll->setTooltip("Unselect all instrument types");
    for (auto* button : {mSelectAll.get(), mUnselectAll.get()}) {
        addAndMakeVisible(*button);
        button->addListener(this);
    }
    for (int c = 0; c < kCategories; ++c) {
        auto toggle = std::make_unique<juce::ToggleButton>(kToggles[c].text);
        toggle->setTooltip(kToggles[c].tooltip);
        toggle->setColour(juce::ToggleButton::textColourId, CMapLookAndFeel::kForeColor);
        // Starts on, matching the initial mask of kAllCategories, and silently since nothing has
        // changed.
        toggle->setToggleState(true, juce::dontSendNotification);
        addAndMakeVisible(*toggle);
        toggle->addListener(this);
        mToggles[static_cast<size_t>(c)] = std::move(toggle);
    }
    // A second loop, so that the icons become later children than all the toggles and are painted
    // over them.
    for (int c = 0; c < kCategories; ++c) {
        auto icon = std::make_unique<PresetMapButton>(nullptr, c);
        // The icon lies over its toggle's right end; a click there is the toggle's.
        icon->setInterceptsMouseClicks(false, false);
        addAndMakeVisible(*icon);
        mIcons[static_cast<size_t>(c)] = std::move(icon);
    }
    // Last, because setSize calls resized, which dereferences both image buttons, the toggles and
    // the icons.
    setSize(600, 400);
}

// Defined here, where PresetMapButton is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete the icons.
CInstSelectorComponent::~CInstSelectorComponent() = default;

void CInstSelectorComponent::paint(juce::Graphics& g)
{
    g.fillAll(CMapLookAndFeel::kBackColor);
}

void CInstSelectorComponent::resized()
{
    mSelectAll->setBounds(kAllButtonBounds);
    // Both buttons share one place: hiding this one uncovers the select-all button, showing it
    // covers that again.
    mUnselectAll->setBounds(kAllButtonBounds);
    for (int c = 0; c < kCategories; ++c) {
        mToggles[static_cast<size_t>(c)]->setBounds(kToggleX, kToggleTop + kTogglePitch * c, kToggleWidth,
                                                    kTogglePitch);
        mIcons[static_cast<size_t>(c)]->setBounds(kIconX, kIconTop + kTogglePitch * c, kIconSize, kIconSize);
    }
}

bool CInstSelectorComponent::shiftHeld()
{
    // The state JUCE recorded with the click's own event.
    return juce::ModifierKeys::currentModifiers.isShiftDown();
}

// Sends no message; callers do that once their whole change is made.
void CInstSelectorComponent::setCategoryMask(int mask)
{
    mCategoryMask = mask;
    updateInstButtons(mask);
}

void CInstSelectorComponent::buttonClicked(juce::Button* button)
{
    if (button == mSelectAll.get()) {
        setCategoryMask(kAllCategories);
        mUnselectAll->setVisible(true);
    } else if (button == mUnselectAll.get()) {
        setCategoryMask(0);
        mUnselectAll->setVisible(false);
    } else {
        int category = 0;
        while (category < kCategories && button != mToggles[static_cast<size_t>(category)].get())
            ++category;
        // A button that is none of ours leaves the mask alone and sends no message. For a toggle,
        // Shift sets all twelve from the new mask, which also turns the clicked one back on if the
        // click had cleared it. A plain click changes one bit: clearing Bass takes 0xfff to 0xffb.
        if (category == kCategories)
            return;
        // JUCE has flipped the toggle already.
        if (shiftHeld())
            setCategoryMask(1 << category);
        else if (button->getToggleState())
            mCategoryMask |= 1 << category;
        else
            mCategoryMask &= ~(1 << category);
    }
    sendSynchronousChangeMessage();
}

// Changes only what the toggles show; mCategoryMask stays as it was, so setCategoryMask stores the
// mask as well.
void CInstSelectorComponent::updateInstButtons(int mask)
{
    for (int c = 0; c < kCategories; ++c)
        mToggles[static_cast<size_t>(c)]->setToggleState((mask & (1 << c)) != 0, juce::dontSendNotification);
}

void CInstSelectorComponent::updateInst(int category, bool on)
{
    if (category < 0 || category >= kCategories)
        return;
    // No click has flipped a toggle on this path, so both branches go through setCategoryMask to
    // move the toggles too.
    if (shiftHeld())
        setCategoryMask(1 << category);
    else
        setCategoryMask(on ? mCategoryMask | (1 << category) : mCategoryMask & ~(1 << category));
    sendSynchronousChangeMessage();
}
