/*
 * Adds the rows for the preset browser's bar and zoom buttons to the browser picture table.
 * withBrowserBarImages copies the rows it is given and appends one per picture, each with a
 * pointer to its painter, which drawBrowserImage later calls on a transparent image. Most painters
 * are templates over a state and a number, direction or zoom step, so that each variant is a plain
 * function fitting BrowserImage::paint. They lay down the key with paintKey first and then draw
 * the glyph at offsets from the centre.
 */
#include "BrowserArtwork.h"

#include <cmath>

// The browser bar's and the zoom buttons' pictures: dark rounded keys with a
// light glyph; the pressed state lights the glyph in the bar's red.
namespace artwork {

namespace {

using juce::Colour;
using juce::Graphics;
using juce::Path;

const Colour kGlyph(0xffdce0df);
const Colour kGlyphDim(0xff8a8e8d);
const Colour kLit(0xffdf3e25);
const Colour kStored(0xff7fe05a);

// Only the snapshot buttons use the middle state; the other pictures come as normal and down.
enum class State { normal, on, down };

// Must run before the glyph is drawn, since its opaque fill would cover it. Pressing reverses the
// shading, from light above dark to dark above light, so the key looks sunk. Outside the rounded
// corners the image stays transparent.
void paintKey(Graphics& g, int w, int h, State state)
{
    // Leaves a one-pixel margin all round: a 38 by 23 picture gets a 36 by 21 key.
    const juce::Rectangle<float> key(1.0f, 1.0f, w - 2.0f, h - 2.0f);
    const bool down = state == State::down;
    // Both points share x = 0 and the last argument asks for a linear gradient, so the shade
    // changes only from top to bottom.
    g.setGradientFill(juce::ColourGradient(Colour(down ? 0xff1d1f1e : 0xff4a4c4b), 0.0f, 0.0f,
                                           Colour(down ? 0xff3a3c3b : 0xff232524), 0.0f, static_cast<float>(h), false));
    g.fillRoundedRectangle(key, 4.0f);
    g.setColour(Colour(0xff6a6c6b));
    // The half-pixel inset keeps the one-pixel outline inside the fill: its left side is centred
    // on x = 1.5 and covers 1 to 2.
    g.drawRoundedRectangle(key.reduced(0.5f), 4.0f, 1.0f);
}

// State::on gets the normal colour here; paintSnapshot picks its own green before it would ask.
Colour glyphColour(State state)
{
    return state == State::down ? kLit : kGlyph;
}

// A snapshot place: a frame holding the memory number, filled when it holds a preset.
template <int Number, State S>
void paintSnapshot(Graphics& g, int w, int h)
{
    paintKey(g, w, h, S);
    // In a 38 by 23 key the frame starts at (11, 4.5) and measures 16 by 14.
    const juce::Rectangle<float> frame(w * 0.5f - 8.0f, h * 0.5f - 7.0f, 16.0f, 14.0f);
    // The fill is mostly transparent, so the key's shading shows through, and it comes before the
    // outline and number so that both stay at full strength.
    if (S == State::on) {
        g.setColour(kStored.withAlpha(0.35f));
        g.fillRoundedRectangle(frame, 2.0f);
    }
    // Sets the colour for the frame and the number alike, and replaces the faint one left by the
    // fill.
    g.setColour(S == State::on ? kStored : glyphColour(S));
    g.drawRoundedRectangle(frame, 2.0f, 1.2f);
    g.setFont(juce::Font(12.0f, juce::Font::bold));
    g.drawText(juce::String(Number), frame, juce::Justification::centred, false);
}

// One body serves both directions: the sign d mirrors every x offset about the centre.
template <bool Left, State S>
void paintArrow(Graphics& g, int w, int h)
{
    paintKey(g, w, h, S);
    // With w = 38 the centre is 19, so the right arrow has its tip at x = 25 and its base at 15,
    // and the left arrow its tip at 13 and its base at 23.
    const float cx = w * 0.5f, cy = h * 0.5f, d = Left ? -1.0f : 1.0f;
    Path p;
    p.addTriangle(cx + 6.0f * d, cy, cx - 4.0f * d, cy - 6.0f, cx - 4.0f * d, cy + 6.0f);
    g.setColour(glyphColour(S));
    g.fillPath(p);
}

// Map: scattered markers; list: ruled columns; compass: a rose.
template <State S>
void paintMapIcon(Graphics& g, int w, int h)
{
    paintKey(g, w, h, S);
    g.setColour(glyphColour(S));
    // Marker centres as offsets from the middle of the key. The widest, 8, reaches 9.5 with the
    // dot's radius, well inside the key.
    const float points[][2] = {{-8, -4}, {-2, 3}, {5, -5}, {8, 4}, {1, -1}, {-7, 5}};
    // Subtracting 1.5 turns each centre into the top left corner of a three-pixel dot.
    for (const auto& p : points)
        g.fillEllipse(w * 0.5f + p[0] - 1.5f, h * 0.5f + p[1] - 1.5f, 3.0f, 3.0f);
}

template <State S>
void paintListIcon(Graphics& g, int w, int h)
{
    paintKey(g, w, h, S);
    g.setColour(glyphColour(S));
    // Rows -1, 0 and 1 are five pixels apart: at h = 23 the rules start at y = 5.5, 10.5 and 15.5,
    // each two pixels thick.
    for (int row = -1; row <= 1; ++row)
        g.fillRect(w * 0.5f - 9.0f, h * 0.5f + 5.0f * row - 1.0f, 18.0f, 2.0f);
    // The column divider goes on last and at reduced alpha, so it stays fainter than the rules it
    // crosses.
    g.setColour(glyphColour(S).withAlpha(0.6f));
    g.fillRect(w * 0.5f - 2.0f, h * 0.5f - 7.0f, 1.0f, 14.0f);
}

template <State S>
void paintCompassIcon(Graphics& g, int w, int h)
{
    paintKey(g, w, h, S);
    const float cx = w * 0.5f, cy = h * 0.5f;
    g.setColour(glyphColour(S));
    g.drawEllipse(cx - 8.0f, cy - 8.0f, 16.0f, 16.0f, 1.0f);
    Path rose;
    // Each point is a triangle four pixels wide at the centre and seven long, which ends just
    // short of the ring's radius of 8.
    rose.addTriangle(cx, cy - 7.0f, cx - 2.0f, cy, cx + 2.0f, cy);
    rose.addTriangle(cx, cy + 7.0f, cx - 2.0f, cy, cx + 2.0f, cy);
    rose.addTriangle(cx - 7.0f, cy, cx, cy - 2.0f, cx, cy + 2.0f);
    rose.addTriangle(cx + 7.0f, cy, cx, cy - 2.0f, cx, cy + 2.0f);
    g.fillPath(rose);
}

// Draws no key and takes no state: the cog stands alone on a transparent ground.
void paintTools(Graphics& g, int w, int h)
{
    const float cx = w * 0.5f, cy = h * 0.5f;
    g.setColour(kGlyph);
    for (int k = 0; k < 8; ++k) {
        // Steps of 45 degrees. In the 24 by 24 picture the first tooth runs from (18, 12) to (22,
        // 12).
        const float a = k * juce::MathConstants<float>::pi / 4.0f;
        g.drawLine(cx + 6.0f * std::cos(a), cy + 6.0f * std::sin(a), cx + 10.0f * std::cos(a), cy + 10.0f * std::sin(a),
                   3.0f);
    }
    // The two-pixel stroke covers radius 5 to 7, so teeth that start at radius 6 join the ring
    // without a gap.
    g.drawEllipse(cx - 6.0f, cy - 6.0f, 12.0f, 12.0f, 2.0f);
}

// Fills the whole rectangle, with no margin or rounded corners. Nothing in it varies with x, so
// every column of pixels is the same.
void paintBarBackground(Graphics& g, int w, int h)
{
    g.setGradientFill(
        juce::ColourGradient(Colour(0xff505251), 0.0f, 0.0f, Colour(0xff292b2a), 0.0f, static_cast<float>(h), false));
    // Without an argument fillAll uses the current fill, so the gradient must be set first; the
    // two edge lines then go over it.
    g.fillAll();
    g.setColour(Colour(0xff141514));
    g.fillRect(0, h - 1, w, 1);
    // Alpha 0x33 is 51 of 255, a fifth, so this lightens the top row of the gradient rather than
    // replacing it.
    g.setColour(Colour(0x33ffffff));
    g.fillRect(0, 0, w, 1);
}

// Selects the mark inside the lens: a bar, a plus, the digit 1 or a small square.
enum class Zoom { out, in, actual, fill };

// A magnifier whose lens shows the zoom step.
template <Zoom Z, State S>
void paintZoom(Graphics& g, int w, int h)
{
    paintKey(g, w, h, S);
    const Colour colour = glyphColour(S);
    // The lens sits left of and above the middle to leave room for the handle: in a 34 by 23 key
    // its centre is (15, 10) and the handle ends at (24, 19).
    const float cx = w * 0.5f - 2.0f, cy = h * 0.5f - 1.5f;
    g.setColour(colour);
    g.drawEllipse(cx - 6.0f, cy - 6.0f, 12.0f, 12.0f, 1.5f);
    // An offset of 4.5 both ways is about 6.4 from the lens centre, within the ring's stroke, so
    // the handle joins it.
    g.drawLine(cx + 4.5f, cy + 4.5f, cx + 9.0f, cy + 9.0f, 2.5f);
    switch (Z) {
    case Zoom::in:
        g.fillRect(cx - 1.0f, cy - 3.5f, 2.0f, 7.0f);
        // The plus is this upright bar and the bar of the next case; a break here would leave the
        // upright alone.
        [[fallthrough]];
    case Zoom::out:
        g.fillRect(cx - 3.5f, cy - 1.0f, 7.0f, 2.0f);
        break;
    case Zoom::actual:
        g.setFont(juce::Font(9.0f, juce::Font::bold));
        g.drawText("1", juce::Rectangle<float>(cx - 5.0f, cy - 5.0f, 10.0f, 10.0f), juce::Justification::centred);
        break;
    case Zoom::fill:
        // The corners of this square are about 4.2 from the centre, so it fits inside the ring.
        g.drawRect(cx - 3.0f, cy - 3.0f, 6.0f, 6.0f, 1.0f);
        break;
    }
}

}  // namespace

// Works on a copy and leaves the given rows as they are; an empty list yields just the pictures
// below. browserImageTable calls it once, while setting up its static table.
std::vector<BrowserImage> withBrowserBarImages(const std::vector<BrowserImage>& rows)
{
    // BrowserImage keeps only the pointer, so the header names have to be literals or something
    // else that outlives the table.
    const char* bar = "browser/CPresetBrowserBar.h";
    const char* root = "browser/CPresetBrowser.h";
    std::vector<BrowserImage> all = rows;
    // Each symbol becomes the name of two definitions in the generated source, so it must be
    // unique and match members declared in the header beside it. The painter's state has to agree
    // with the symbol's ending: on, down or neither.
    all.insert(all.end(), {
                              {"CPresetBrowserBar::snap1", bar, 38, 23, &paintSnapshot<1, State::normal>},
                              {"CPresetBrowserBar::snap2", bar, 38, 23, &paintSnapshot<2, State::normal>},
                              {"CPresetBrowserBar::snap3", bar, 38, 23, &paintSnapshot<3, State::normal>},
                              {"CPresetBrowserBar::snap4", bar, 38, 23, &paintSnapshot<4, State::normal>},
                              {"CPresetBrowserBar::snap1on", bar, 38, 23, &paintSnapshot<1, State::on>},
                              {"CPresetBrowserBar::snap2on", bar, 38, 23, &paintSnapshot<2, State::on>},
                              {"CPresetBrowserBar::snap3on", bar, 38, 23, &paintSnapshot<3, State::on>},
                              {"CPresetBrowserBar::snap4on", bar, 38, 23, &paintSnapshot<4, State::on>},
                              {"CPresetBrowserBar::snap1down", bar, 38, 23, &paintSnapshot<1, State::down>},
                              {"CPresetBrowserBar::snap2down", bar, 38, 23, &paintSnapshot<2, State::down>},
                              {"CPresetBrowserBar::snap3down", bar, 38, 23, &paintSnapshot<3, State::down>},
                              {"CPresetBrowserBar::snap4down", bar, 38, 23, &paintSnapshot<4, State::down>},
                              {"CPresetBrowserBar::arrowprevious", bar, 38, 23, &paintArrow<true, State::normal>},
                              {"CPresetBrowserBar::arrowpreviousdown", bar, 38, 23, &paintArrow<true, State::down>},
                              {"CPresetBrowserBar::arrownext", bar, 38, 23, &paintArrow<false, State::normal>},
                              {"CPresetBrowserBar::arrownextdown", bar, 38, 23, &paintArrow<false, State::down>},
                              {"CPresetBrowserBar::map", bar, 38, 23, &paintMapIcon<State::normal>},
                              {"CPresetBrowserBar::mapdown", bar, 38, 23, &paintMapIcon<State::down>},
                              {"CPresetBrowserBar::columns", bar, 38, 23, &paintListIcon<State::normal>},
                              {"CPresetBrowserBar::columnsdown", bar, 38, 23, &paintListIcon<State::down>},
                              {"CPresetBrowserBar::compassIcon", bar, 38, 23, &paintCompassIcon<State::normal>},
                              {"CPresetBrowserBar::compassIcondown", bar, 38, 23, &paintCompassIcon<State::down>},
                              {"CPresetBrowserBar::toola", bar, 24, 24, &paintTools},
                              {"CPresetBrowserBar::tbbackground", bar, 640, 30, &paintBarBackground},
                              {"CPresetBrowser::zoomout", root, 34, 23, &paintZoom<Zoom::out, State::normal>},
                              {"CPresetBrowser::zoomoutdown", root, 34, 23, &paintZoom<Zoom::out, State::down>},
                              {"CPresetBrowser::zoomin", root, 34, 23, &paintZoom<Zoom::in, State::normal>},
                              {"CPresetBrowser::zoomindown", root, 34, 23, &paintZoom<Zoom::in, State::down>},
                              {"CPresetBrowser::zoomactual", root, 34, 23, &paintZoom<Zoom::actual, State::normal>},
                              {"CPresetBrowser::zoomactualdown", root, 34, 23, &paintZoom<Zoom::actual, State::down>},
                              {"CPresetBrowser::zoomfill", root, 34, 23, &paintZoom<Zoom::fill, State::normal>},
                              {"CPresetBrowser::zoomfilldown", root, 34, 23, &paintZoom<Zoom::fill, State::down>},
                          });
    // The given rows stay in front, and this order is also the order of the byte arrays in the
    // generated source.
    return all;
}

}  // namespace artwork
