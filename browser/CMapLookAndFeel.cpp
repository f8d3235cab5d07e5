/*
 * Sets the browser's colours once in the constructor and draws toggle buttons and table headers by
 * hand. JUCE calls the draw methods whenever such a component paints, and they keep no state
 * between calls. Toggle drawing looks its colours up through the component, so a colour set on one
 * button wins, whereas the table header uses the two fixed colours directly. The free functions at
 * the end create the object and fetch the installed one.
 */
#include "browser/CMapLookAndFeel.h"

#include <algorithm>
#include <memory>

#include "platform/JuceGlue.h"

using juce::Colour;

const Colour CMapLookAndFeel::kBackColor(0xff292b2a);
const Colour CMapLookAndFeel::kForeColor(0xffdce0df);

namespace {

// Passed to Colour::brighter, which moves each channel towards white: 41 becomes 255 - 214 / 1.4,
// about 102.
constexpr float kBrighten = 0.4f;
// Text is squeezed this far before it is shortened with an ellipsis.
constexpr float kMinimumHorizontalScale = 0.7f;

}  // namespace

CMapLookAndFeel::CMapLookAndFeel()
{
    const Colour back = kBackColor;
    const Colour fore = kForeColor;
    const Colour brightBack = back.brighter(kBrighten);
    const Colour brightFore = fore.brighter(kBrighten);

    // A text button that is off has no fill of its own, so whatever lies behind it shows through.
    setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    setColour(juce::TextButton::buttonOnColourId, brightBack);
    setColour(juce::TextButton::textColourOnId, brightFore);
    setColour(juce::TextButton::textColourOffId, fore);
    setColour(juce::TextEditor::highlightColourId, brightBack);
    setColour(juce::TooltipWindow::backgroundColourId, Colour(119, 119, 121));
    setColour(juce::TooltipWindow::textColourId, fore);
    setColour(juce::ScrollBar::thumbColourId, fore);
    setColour(juce::ScrollBar::backgroundColourId, back);
    setColour(juce::ComboBox::backgroundColourId, back);
    setColour(juce::ComboBox::outlineColourId, fore);
    setColour(juce::ComboBox::buttonColourId, fore);
    setColour(juce::ComboBox::textColourId, fore);
    setColour(juce::ListBox::backgroundColourId, back);
    setColour(juce::ListBox::outlineColourId, fore);
    setColour(juce::ListBox::textColourId, fore);
    setColour(juce::PopupMenu::textColourId, fore);
    setColour(juce::PopupMenu::backgroundColourId, back);
    setColour(juce::PopupMenu::highlightedTextColourId, fore);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, brightBack);
    setColour(juce::AlertWindow::backgroundColourId, back);
    setColour(juce::AlertWindow::textColourId, fore);
    setColour(juce::AlertWindow::outlineColourId, fore);
    setColour(juce::Slider::trackColourId, Colour(128, 128, 128));
}

CMapLookAndFeel::~CMapLookAndFeel() = default;

// Sizes follow the button's height. The focus frame is drawn first, then the box, then the text to
// its right.
void CMapLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool isMouseOver,
                                       bool isButtonDown)
{
    const int w = button.getWidth();
    const int h = button.getHeight();
    if (button.hasKeyboardFocus(true)) {
        g.setColour(button.findColour(juce::TextEditor::focusedOutlineColourId));
        g.drawRect(0, 0, w, h);
    }

    // The box leaves 12 pixels of the height free, within 0 to 15: a height of 24 gives a box of
    // 12 at y = 6, and from 27 up it stays at 15.
    const int box = std::clamp(h - 12, 0, 15);
    drawTickBox(g, button, 4, (h - box) / 2, box, box, button.getToggleState(), button.isEnabled(), isMouseOver,
                isButtonDown);

    g.setColour(button.findColour(juce::ToggleButton::textColourId));
    // Text grows with the button up to 15: a height of 24 gives 14.4.
    g.setFont(juce::Font(std::min(static_cast<float>(h) * 0.6f, 15.0f), juce::Font::plain));
    // Must follow setColour, which would reset the opacity. The box is already drawn, so only the
    // text is dimmed.
    if (!button.isEnabled())
        g.setOpacity(0.5f);
    // The box starts at x = 4, so this leaves a gap of 5 after it: a box of 12 ends at 16 and the
    // text starts at 21.
    const int textX = box + 9;
    g.drawFittedText(button.getButtonText(), textX, 4, w - textX - 2, h - 8, juce::Justification::centredLeft, 10,
                     kMinimumHorizontalScale);
}

void CMapLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component& component, int x, int y, int width, int height,
                                  bool ticked, bool, bool, bool)
{
    // With false, the parents' colours are not consulted: the component's own colour is used, or
    // else the look-and-feel's.
    g.setColour(component.findColour(juce::ToggleButton::textColourId, false));
    // The tick is inset by 3 on each side, so a box of 12 is filled 6 by 6.
    g.drawRect(x, y, width, height);
    if (ticked)
        g.fillRect(x + 3, y + 3, width - 6, height - 6);
}

int CMapLookAndFeel::getDefaultScrollbarWidth()
{
    return 14;
}

void CMapLookAndFeel::drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header)
{
    const int w = header.getWidth();
    const int h = header.getHeight();
    g.fillAll(kBackColor);
    g.setColour(Colour(0x33ffffff));
    g.fillRect(0, h - 1, w, 1);
    // Counts visible columns only, as getColumnPosition expects. The dividers stop one pixel above
    // the bottom line, since the colour is translucent and would show brighter where two fills
    // overlap.
    for (int i = header.getNumColumns(true); --i >= 0;)
        g.fillRect(header.getColumnPosition(i).getRight() - 1, 0, 1, h - 1);
}

void CMapLookAndFeel::drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent&,
                                            const juce::String& columnName, int, int width, int height,
                                            bool isMouseOver, bool isMouseDown, int columnFlags)
{
    // With the mouse elsewhere nothing is filled, and the header background already drawn stays.
    if (isMouseDown)
        g.fillAll(kBackColor);
    else if (isMouseOver)
        g.fillAll(kBackColor.brighter(kBrighten));

    // The right limit for the text, moved left below when a sort triangle takes up room.
    int right = width - 4;
    const bool forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    if (forwards || (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0) {
        const float h = static_cast<float>(height);
        // Swapping top and bottom turns the triangle over. At height 20, forwards gives an apex at
        // 7 over a base at 13, pointing up; backwards puts the apex at 13 and the base at 7.
        const float top = forwards ? h * 0.35f : h * 0.65f;
        const float bottom = h - top;
        const float a = h * 0.5f;
        // The triangle is half the height wide, with a quarter of its width free to its right. For
        // width 100 and height 20, right is 96, x is 83.5 and the text then ends at 83.
        const float x = static_cast<float>(right) - 1.25f * a;
        juce::Path triangle;
        triangle.addTriangle(x, bottom, x + 0.5f * a, top, x + a, bottom);
        g.setColour(Colour(0x99000000));
        g.fillPath(triangle);
        right = static_cast<int>(x);
    }

    g.setColour(kForeColor);
    g.setFont(juce::Font(static_cast<float>(height) * 0.5f, juce::Font::bold));
    g.drawFittedText(columnName, 4, 0, right - 4, height, juce::Justification::centredLeft, 1, kMinimumHorizontalScale);
}

std::unique_ptr<juce::LookAndFeel> createOrvanaLookAndFeel()
{
    return std::make_unique<CMapLookAndFeel>();
}

CMapLookAndFeel* getCMapLookAndFeel()
{
    // An unchecked cast: it holds only while the installed look-and-feel is a CMapLookAndFeel.
    // Null stays null.
    return static_cast<CMapLookAndFeel*>(getOrvanaLookAndFeel());
}
