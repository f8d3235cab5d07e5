/*
 * Drives the category selector the way a user would and checks that its mask, its toggles, its
 * change messages and its two all buttons stay in step. The mask has one bit for each category,
 * with category c at 1 << c, so 4095 means that all twelve are on. The fixture's click() imitates
 * a JUCE click and calls the selector's handler directly, while a listener records the mask at
 * each change message. Other tests cover setting toggles from code, the order of overlapping
 * children and the embedded pictures.
 */
#include "browser/CInstSelectorComponent.h"
#include "browser/PresetMapButton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Negative values cannot collide with a category index, so a single int can name any button in
// click() and in the step table.
constexpr int kSelectAll = -1;
constexpr int kUnselectAll = -2;
// As mask bits, index 1 is 2 and index 3 is 8; switching the first one off in a full mask gives
// 4095 - 2 = 4093.
constexpr int kPad = 1;
constexpr int kLead = 3;

// Counts the change messages and the mask each one carried.
class MaskListener : public juce::ChangeListener {
public:
    explicit MaskListener(CInstSelectorComponent& selector) : selector(selector) { selector.addChangeListener(this); }
    ~MaskListener() override { selector.removeChangeListener(this); }
    // The mask is read inside the callback, so the selector must have updated it before it sends
    // the message.
    void changeListenerCallback(juce::ChangeBroadcaster*) override { masks.push_back(selector.getCategoryMask()); }

    CInstSelectorComponent& selector;
    std::vector<int> masks;
};

class InstSelector : public ::testing::Test {
protected:
    // JUCE keeps the current modifiers in a static variable, so a Shift left over from one test
    // would otherwise affect the next.
    ~InstSelector() override { juce::ModifierKeys::currentModifiers = {}; }

    juce::Button& button(int which)
    {
        if (which == kSelectAll)
            return selector.getSelectAllButton();
        if (which == kUnselectAll)
            return selector.getUnselectAllButton();
        return selector.getCategoryToggle(which);
    }
    // What JUCE does on a click: a toggle flips first, then the listener
    // hears of it, with the modifier state of the click recorded.
    void click(int which, bool shift = false)
    {
        juce::ModifierKeys::currentModifiers = shift ? juce::ModifierKeys(juce::ModifierKeys::shiftModifier)
                                                     : juce::ModifierKeys();
        auto& b = button(which);
        // The all buttons do not flip on a click, so their state is left alone.
        if (b.getClickingTogglesState())
            b.setToggleState(!b.getToggleState(), juce::dontSendNotification);
        // The listener collects masks over the whole test, so only the difference shows what this
        // click sent.
        const size_t before = listener.masks.size();
        selector.buttonClicked(&b);
        EXPECT_EQ(listener.masks.size(), before + 1) << "one change message, before the handler returns";
    }
    int toggledMask()
    {
        int mask = 0;
        for (int c = 0; c < CInstSelectorComponent::kCategories; ++c)
            mask |= selector.getCategoryToggle(c).getToggleState() ? 1 << c : 0;
        return mask;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    CInstSelectorComponent selector;
    // Declared after the selector, so it is destroyed first and can still remove itself from it.
    MaskListener listener{selector};
};

TEST_F(InstSelector, ClicksSetTheMaskTheTogglesAndWhichAllButtonShows)
{
    struct Step {
        int which;
        bool shift;
        int mask;
        bool unselectAllShown;
    };
    // Each step continues from the state left by the one before. In the third, Lead is on and the
    // click flips it off, yet the mask becomes 8: with Shift, the clicked category is selected
    // alone whichever way its toggle went.
    const std::vector<Step> steps = {
        {kPad, false, 4093, true},       {kPad, false, 4095, true},      {kLead, true, 8, true},  // Shift: Lead alone
        {kLead, false, 0, true},                                          // the last one off: unselect-all still shows
        {kLead, true, 8, true},                                           // Shift on a toggle that was off
        {kUnselectAll, false, 0, false},                                  // uncovers select-all
        {kSelectAll, false, 4095, true}, {kUnselectAll, true, 0, false},  // Shift means nothing to the all buttons
        {kPad, false, 2, false},  // a toggle never changes which all button shows
        {kSelectAll, false, 4095, true},
    };
    EXPECT_EQ(selector.getCategoryMask(), 4095);
    for (size_t i = 0; i < steps.size(); ++i) {
        click(steps[i].which, steps[i].shift);
        EXPECT_EQ(selector.getCategoryMask(), steps[i].mask) << "step " << i;
        EXPECT_EQ(listener.masks.back(), steps[i].mask) << "step " << i;
        EXPECT_EQ(toggledMask(), steps[i].mask) << "step " << i;
        EXPECT_EQ(selector.getUnselectAllButton().isVisible(), steps[i].unselectAllShown) << "step " << i;
    }
}

TEST_F(InstSelector, ClearingEveryToggleKeepsUnselectAllWhichClearsAgain)
{
    for (int c = 0; c < CInstSelectorComponent::kCategories; ++c)
        click(c);
    EXPECT_EQ(selector.getCategoryMask(), 0);
    EXPECT_TRUE(selector.getUnselectAllButton().isVisible());
    click(kUnselectAll);
    // Clearing from bit 0 upwards gives 4095 - 1 = 4094, then 4094 - 2 = 4092, down to 0 after the
    // twelfth click. The second 0 comes from unselect-all, which sends a message even though the
    // mask does not change.
    EXPECT_EQ(listener.masks,
              std::vector<int>({4094, 4092, 4088, 4080, 4064, 4032, 3968, 3840, 3584, 3072, 2048, 0, 0}));
    EXPECT_FALSE(selector.getUnselectAllButton().isVisible());
}

TEST_F(InstSelector, AClickThroughJuceFlipsTheToggleBeforeTheSelectorReadsIt)
{
    // triggerClick only posts the click, so the message loop has to run before the selector hears
    // of it. Had the mask been read before the flip, 4095 would arrive instead of 4093.
    selector.getCategoryToggle(kPad).triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(listener.masks, std::vector<int>{4093});
}

TEST_F(InstSelector, SettingTheTogglesFromAMaskSendsNothing)
{
    // 0x0a5 sets bits 0, 2, 5 and 7. Only the toggles follow it; the mask keeps its 4095.
    selector.updateInstButtons(0x0a5);
    EXPECT_EQ(toggledMask(), 0x0a5);
    EXPECT_EQ(selector.getCategoryMask(), 4095);
    EXPECT_TRUE(listener.masks.empty());

    // The change applies to the mask and not to the toggles set above, hence 4095 - 2 = 4093.
    // Index 12 sends nothing, and with Shift held Lead is selected alone even though false is
    // passed, so exactly two masks arrive.
    selector.updateInst(kPad, false);
    selector.updateInst(12, true);  // no such category
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
    selector.updateInst(kLead, false);
    EXPECT_EQ(listener.masks, std::vector<int>({4093, 8}));
}

TEST_F(InstSelector, EachToggleWearsItsCategorysIconAndTakesClicksThroughIt)
{
    selector.setBounds(512, 205, 128, 336);
    // getComponentAt finds nothing in an invisible component, so the selector must be visible for
    // the hit tests.
    selector.setVisible(true);
    for (int c = 0; c < CInstSelectorComponent::kCategories; ++c) {
        auto& icon = selector.getCategoryIcon(c);
        EXPECT_EQ(icon.getBounds(), juce::Rectangle<int>(107, 14 + 24 * c, 12, 12));
        EXPECT_EQ(icon.getCategory(), c);
        // The icon's centre resolves to the toggle and not to the icon, so a click on the picture
        // reaches the toggle.
        EXPECT_EQ(selector.getComponentAt(icon.getBounds().getCentre()), &selector.getCategoryToggle(c));
    }
}

TEST_F(InstSelector, TheAllButtonsShowTheirEmbeddedPictures)
{
    struct Picture {
        const char* name;
        const char* bytes;
        int size;
    };
    const Picture pictures[] = {
        {"all", CInstSelectorComponent::all_png, CInstSelectorComponent::all_pngSize},
        {"all pressed", CInstSelectorComponent::alldown_png, CInstSelectorComponent::alldown_pngSize},
        {"none", CInstSelectorComponent::none_png, CInstSelectorComponent::none_pngSize},
        {"none pressed", CInstSelectorComponent::nonedown_png, CInstSelectorComponent::nonedown_pngSize},
    };
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.name);
        const juce::Image image = juce::ImageFileFormat::loadFrom(p.bytes, static_cast<size_t>(p.size));
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), 38);
        EXPECT_EQ(image.getHeight(), 23);
    }
    EXPECT_TRUE(selector.getSelectAllButton().getNormalImage().isValid());
    EXPECT_TRUE(selector.getSelectAllButton().getDownImage().isValid());
    EXPECT_TRUE(selector.getUnselectAllButton().getNormalImage().isValid());
    EXPECT_TRUE(selector.getUnselectAllButton().getDownImage().isValid());
}

TEST_F(InstSelector, UnselectAllLiesOverSelectAll)
{
    selector.setBounds(512, 205, 128, 336);
    selector.setVisible(true);
    auto& all = selector.getSelectAllButton();
    auto& none = selector.getUnselectAllButton();
    EXPECT_EQ(all.getBounds(), juce::Rectangle<int>(42, 307, 38, 23));
    EXPECT_EQ(none.getBounds(), all.getBounds());
    // A higher child index lies further in front. With equal bounds, unselect-all therefore hides
    // select-all and takes its clicks until it is made invisible.
    EXPECT_GT(selector.getIndexOfChildComponent(&none), selector.getIndexOfChildComponent(&all));
    EXPECT_EQ(selector.getComponentAt(50, 315), &none);
    click(kUnselectAll);
    EXPECT_EQ(selector.getComponentAt(50, 315), &all);
}

}  // namespace
