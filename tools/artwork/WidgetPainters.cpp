// Knobs, sliders, switches, buttons and the toolbar's pieces.
#include "Painters.h"

#include <cmath>

namespace artwork {
namespace paint {

using juce::Colour;
using juce::Graphics;
using juce::Point;
using juce::Rectangle;

// Maps a knob position from 0 to 63 to radians, measured clockwise from six o'clock as onDial
// expects. Position 0 gives about 0.52 (30 degrees, lower left) and 63 gives about 5.76 (330
// degrees, lower right), so the gap in the travel is at the bottom. The position isn't clamped: a
// value outside 0 to 63 would point into that gap.
float knobAngle(int k)
{
    return 0.5233333f + static_cast<float>(k) / 63.0f * 5.2333334f;
}

// Screen y grows downwards, so adding the cosine puts angle 0 straight below the centre, and
// subtracting the sine turns the angle clockwise. With centre (13, 13), radius 10 and angle pi/2
// the point is (3, 13), at nine o'clock.
Point<float> onDial(Point<float> centre, float radius, float angle)
{
    return {centre.x - radius * std::sin(angle), centre.y + radius * std::cos(angle)};
}

// Uses the platform's default sans serif face, so glyph widths can differ between machines. The
// label helper therefore lets its text squeeze.
juce::Font font(float height, bool bold)
{
    return juce::Font(juce::Font::getDefaultSansSerifFontName(), height, bold ? juce::Font::bold : juce::Font::plain);
}

// Draws two layers: a vertical gradient over the whole rectangle, then the flat face 1.5 pixels
// further in, so that just a rim of the gradient remains. Swapping light and dark in that rim
// makes the same face look raised or sunken. The current fill is left as the plain face colour, so
// callers must set their own colour before drawing on top.
void bevel(Graphics& g, Rectangle<float> r, Colour face, float corner, bool pressed)
{
    const Colour top = pressed ? face.darker(0.35f) : face.brighter(0.35f);
    const Colour bottom = pressed ? face.brighter(0.1f) : face.darker(0.45f);
    g.setGradientFill(juce::ColourGradient(top, r.getX(), r.getY(), bottom, r.getX(), r.getBottom(), false));
    g.fillRoundedRectangle(r, corner);
    g.setColour(face);
    // A corner below 1 would make the inner radius negative, hence the floor at zero.
    g.fillRoundedRectangle(r.reduced(1.5f), juce::jmax(0.0f, corner - 1.0f));
}

// The dark ring reaches one pixel beyond the given radius, so a lamp of radius 3 needs 4 pixels
// clear on each side of its centre.
void led(Graphics& g, Point<float> centre, float radius, Colour on, bool lit)
{
    const Rectangle<float> r(centre.x - radius, centre.y - radius, radius * 2, radius * 2);
    g.setColour(colour::panelEdge);
    g.fillEllipse(r.expanded(1.0f));
    if (lit) {
        // The radial gradient starts up and to the left of the middle, which gives a lit lamp its
        // highlight. An unlit one is a flat, much darker shade of the same colour.
        g.setGradientFill(juce::ColourGradient(on.brighter(0.8f), centre.x - radius * 0.3f, centre.y - radius * 0.3f,
                                               on, centre.x + radius, centre.y + radius, true));
    } else {
        g.setColour(on.darker(2.2f));
    }
    g.fillEllipse(r);
}

void label(Graphics& g, const juce::String& text, Rectangle<float> r, float height, Colour c,
           juce::Justification justification)
{
    g.setColour(c);
    g.setFont(font(height));
    // One line at most: text that is too wide is squeezed down to 70 percent of its width before
    // it gets shortened. The rectangle is rounded to whole pixels first, so fractional insets may
    // shift the text slightly.
    g.drawFittedText(text, r.toNearestInt(), justification, 1, 0.7f);
}

// The surround is painted one pixel outside the rectangle passed in, and its outline is centred on
// that outer edge. Callers have to leave about 1.5 pixels of margin or the frame clips it.
void recess(Graphics& g, Rectangle<float> r)
{
    g.setColour(colour::panelEdge);
    g.fillRoundedRectangle(r.expanded(1.0f), 2.0f);
    g.setColour(colour::lcdEdge);
    g.drawRoundedRectangle(r.expanded(1.0f), 2.0f, 1.0f);
    g.setColour(colour::lcd);
    g.fillRect(r.reduced(0.5f));
}

void dialScale(Graphics& g, Point<float> centre, float radius, Colour c)
{
    g.setColour(c);
    // Steps of 7 from 0 to 63 give ten ticks with both end stops included, about 33 degrees apart.
    // Going through knobAngle keeps them lined up with the pointer.
    for (int k = 0; k <= 63; k += 7) {
        const float a = knobAngle(k);
        g.drawLine(juce::Line<float>(onDial(centre, radius, a), onDial(centre, radius + 2.5f, a)), 1.0f);
    }
}

}  // namespace paint

namespace {

using juce::Colour;
using juce::Graphics;
using juce::Point;
using juce::Rectangle;
namespace colour = paint::colour;

// The frame always starts at (0, 0). The painters here don't offset by frame number, so the caller
// must move the origin to the right cell of the strip before calling one.
Rectangle<float> frameRect(const BitmapSpec& s)
{
    return {0.0f, 0.0f, static_cast<float>(s.frameWidth), static_cast<float>(s.frameHeight)};
}

// Knob strips of the reversed styles show value 1 in frame 0.
int knobPosition(const BitmapSpec& s, int frame)
{
    // Only roundKnob strips run forwards. For the others frame 0 maps to position 63, frame 10 to
    // 53 and frame 63 to 0.
    return s.art == Art::roundKnob ? frame : 63 - frame;
}

// One table serves knobs, slider handles, their underlays and the lever with id 368, so changing
// an entry recolours every piece that looks up that id. An id that isn't listed gets the accent
// colour.
Colour idColour(int id)
{
    switch (id) {
    case 200:
    case 201:
    case 301:
        return Colour(150, 152, 156);
    case 202:
    case 203:
    case 302:
    case 230:
    case 231:
        return Colour(196, 44, 36);
    case 204:
    case 205:
    case 220:
    case 221:
        return Colour(232, 230, 222);
    case 206:
    case 207:
    case 222:
    case 223:
        return Colour(236, 196, 52);
    case 208:
    case 209:
    case 228:
    case 229:
    case 368:
    case 369:
        return Colour(60, 120, 212);
    case 226:
    case 227:
        return colour::accent;
    case 210:
    case 211:
    case 300:
        return Colour(34, 34, 36);
    default:
        return colour::accent;
    }
}

// Drawn around a fixed centre at (13, 13). The outer disc has radius 12.5 at full scale and so
// fills a 26 pixel frame with half a pixel to spare.
void roundKnob(Graphics& g, const BitmapSpec& s, int frame)
{
    const Point<float> c(13.0f, 13.0f);
    const float a = paint::knobAngle(knobPosition(s, frame));
    // The black-cap knob stands in rows 22 pixels apart (the multi band, whose
    // lowest row ends 23 rows into the frame at the band's edge, and the
    // keyboard panel): it keeps inside rows 4 to 21 of its 26.
    const float scale = s.id == 300 ? kSmallRoundKnobRadius / 12.5f : 1.0f;
    // The gradient's end points stay unscaled, so the small knob shows just the middle part of the
    // shading.
    g.setGradientFill(juce::ColourGradient(Colour(92, 94, 98), 4.0f, 3.0f, Colour(16, 16, 18), 22.0f, 24.0f, false));
    g.fillEllipse(c.x - 12.5f * scale, c.y - 12.5f * scale, 25.0f * scale, 25.0f * scale);
    const Colour cap = idColour(s.id);
    g.setGradientFill(juce::ColourGradient(cap.brighter(0.5f), 9.0f, 7.0f, cap.darker(0.6f), 19.0f, 20.0f, true));
    g.fillEllipse(c.x - 8.5f * scale, c.y - 8.5f * scale, 17.0f * scale, 17.0f * scale);
    // The cap of id 301 is light grey, so its pointer is dark; the others get a near-white one.
    g.setColour(s.id == 301 ? Colour(24, 24, 26) : Colour(240, 238, 230));
    // The pointer runs from radius 3 to 11, past the cap's 8.5 and onto the dark outer disc. Its
    // length follows the scale but its thickness does not.
    g.drawLine(juce::Line<float>(paint::onDial(c, 3.0f * scale, a), paint::onDial(c, 11.0f * scale, a)), 2.2f);
}

// Shares its centre (10.5, 15) and its position lookup with skirtKnobScale. If one is moved or
// reversed, the other has to follow, or pointer and coloured arc stop agreeing for the same frame.
void skirtKnob(Graphics& g, const BitmapSpec& s, int frame)
{
    const Point<float> c(10.5f, 15.0f);
    const float a = paint::knobAngle(knobPosition(s, frame));
    g.setGradientFill(juce::ColourGradient(Colour(80, 82, 86), 5.0f, 8.0f, Colour(14, 14, 16), 16.0f, 22.0f, false));
    g.fillEllipse(c.x - 7.5f, c.y - 7.5f, 15.0f, 15.0f);
    g.setColour(idColour(s.id));
    g.drawLine(juce::Line<float>(paint::onDial(c, 1.5f, a), paint::onDial(c, 7.5f, a)), 2.0f);
}

void skirtKnobScale(Graphics& g, const BitmapSpec& s, int frame)
{
    const Point<float> c(10.5f, 15.0f);
    const float start = paint::knobAngle(0);
    const float a = paint::knobAngle(knobPosition(s, frame));
    // JUCE measures arcs clockwise from twelve o'clock, the dial from six.
    auto arc = [&](float from, float to, Colour colour) {
        juce::Path p;
        // The ring's 2.6 pixel stroke around radius 9.2 covers about 7.9 to 10.5, just outside the
        // knob body's radius of 7.5 and exactly as wide as 21 pixels allow around x 10.5.
        p.addCentredArc(c.x, c.y, 9.2f, 9.2f, 0.0f, from + juce::MathConstants<float>::pi,
                        to + juce::MathConstants<float>::pi, true);
        g.setColour(colour);
        g.strokePath(p, juce::PathStrokeType(2.6f));
    };
    // The full grey track goes down first and the value arc covers part of it. At position 0 the
    // value arc has no length, so the track alone shows.
    arc(start, paint::knobAngle(63), Colour(54, 56, 60));
    arc(start, a, idColour(s.id));
}

void tuneKnob(Graphics& g, const BitmapSpec& s, int frame)
{
    const Point<float> c(12.0f, 12.0f);
    const float a = paint::knobAngle(knobPosition(s, frame));
    // Fills the whole frame with the body colour of the about window, so nothing behind this knob
    // shows through. It must come before the ticks and the disc.
    g.fillAll(colour::aboutBody);
    // Ticks run from radius 9.5 to 12, leaving a gap around the disc of radius 8 and ending at the
    // edge of a 24 pixel frame.
    paint::dialScale(g, c, 9.5f, colour::legendDim);
    g.setGradientFill(juce::ColourGradient(Colour(120, 124, 132), 6.0f, 5.0f, Colour(22, 24, 28), 18.0f, 19.0f, false));
    g.fillEllipse(c.x - 8.0f, c.y - 8.0f, 16.0f, 16.0f);
    g.setColour(Colour(96, 170, 236));
    g.drawLine(juce::Line<float>(paint::onDial(c, 2.0f, a), paint::onDial(c, 8.0f, a)), 2.0f);
}

void sliderHandle(Graphics& g, const BitmapSpec& s, int)
{
    const Colour face = idColour(s.id);
    paint::bevel(g, Rectangle<float>(1.0f, 1.0f, 18.0f, 13.0f), face, 2.0f, false);
    // The grip line takes whichever contrast the face needs: dark on bright faces such as the
    // off-white one, light on dark ones such as the black one.
    g.setColour(face.getPerceivedBrightness() > 0.5f ? Colour(20, 20, 22) : Colour(236, 236, 230));
    g.fillRect(2.0f, 7.0f, 16.0f, 1.0f);
}

void sliderUnderlay(Graphics& g, const BitmapSpec& s, int)
{
    // Same id lookup as the handle, with saturation cut to 70 percent so that the underlay looks
    // duller than the handle. Greys barely change.
    g.setColour(idColour(s.id).withMultipliedSaturation(0.7f));
    g.fillRoundedRectangle(frameRect(s), 3.0f);
}

void learnSliderHandle(Graphics& g, const BitmapSpec& s, int)
{
    paint::bevel(g, frameRect(s), Colour(200, 200, 196), 1.5f, false);
    g.setColour(Colour(30, 30, 30));
    g.fillRect(1.0f, 3.0f, 9.0f, 1.0f);
}

void learnSliderTrack(Graphics& g, const BitmapSpec&, int)
{
    g.fillAll(colour::panel);
    g.setColour(colour::panelEdge);
    g.fillRoundedRectangle(9.0f, 3.0f, 4.0f, 56.0f, 2.0f);
    g.setColour(colour::legendDim);
    // Five ticks at rows 4, 17, 30, 43 and 56, all within the groove, which spans rows 3 to 59.
    for (int i = 0; i <= 4; ++i)
        g.fillRect(2.0f, 4.0f + 13.0f * static_cast<float>(i), 4.0f, 1.0f);
}

// A round body keeps the same shading in both states and only its lamp changes. A square one also
// switches its bevel to the sunken look when on.
void toggleBody(Graphics& g, const BitmapSpec& s, bool on, bool round)
{
    const Rectangle<float> body = frameRect(s).reduced(2.0f);
    if (round) {
        g.setGradientFill(juce::ColourGradient(Colour(110, 112, 116), body.getX(), body.getY(), Colour(24, 24, 26),
                                               body.getRight(), body.getBottom(), false));
        g.fillEllipse(body);
    } else {
        paint::bevel(g, body, Colour(70, 72, 76), 2.0f, on);
    }
    paint::led(g, body.getCentre(), 3.0f, colour::ledOn, on);
}

void toggle(Graphics& g, const BitmapSpec& s, int frame)
{
    // Id 366 is the square switch. Its glow is the strip with id 367, so the two id tests must be
    // kept in step for the shapes to match.
    toggleBody(g, s, frame == 1, s.id != 366);
}

void toggleGlow(Graphics& g, const BitmapSpec& s, int frame)
{
    g.setColour(frame == 1 ? colour::ledOn : Colour(60, 24, 20));
    // The square switches of the multi band's lowest row end 16 rows down at the
    // band's edge: the glow keeps to rows 1 to 15 around the switch's 2 to 15.
    if (s.id == 367)
        g.fillRoundedRectangle(frameRect(s).reduced(1.0f).withTrimmedBottom(1.0f), 3.0f);
    else
        g.fillEllipse(frameRect(s));
}

// A lever in a slot: position 0 at the bottom, the last at the top.
void lever(Graphics& g, const BitmapSpec& s, int position, int positions)
{
    // Everything below is measured from this plate, so the lever adapts to the frame size. Cap and
    // travel use the plate's height and leave 3 pixels free at each end.
    const Rectangle<float> plate = frameRect(s).reduced(2.0f);
    paint::bevel(g, plate, Colour(46, 48, 52), 3.0f, true);
    const float slotW = juce::jmax(3.0f, plate.getWidth() * 0.25f);
    g.setColour(colour::panelEdge);
    g.fillRoundedRectangle(plate.getCentreX() - slotW / 2, plate.getY() + 4.0f, slotW, plate.getHeight() - 8.0f, 1.5f);
    const float capH = juce::jmin(plate.getHeight() * 0.42f, 20.0f);
    // The distance the cap can move. For a frame 40 high the plate is 36, the cap 15.12 and the
    // span 14.88, so the middle of three positions lifts the cap by 7.44 pixels. At the last
    // position its top is 3 pixels below the plate's top.
    const float span = plate.getHeight() - 6.0f - capH;
    // With a single position the divisor would be zero, so the cap then stays at the bottom.
    const float t = positions > 1 ? static_cast<float>(position) / static_cast<float>(positions - 1) : 0.0f;
    const Rectangle<float> cap(plate.getX() + 1.5f, plate.getBottom() - 3.0f - capH - span * t, plate.getWidth() - 3.0f,
                               capH);
    const Colour face = s.id == 368 ? idColour(368) : Colour(196, 194, 186);
    paint::bevel(g, cap, face, 2.0f, false);
    // Any position above the lowest counts as on and lights the cap's lamp, so both upper
    // positions of a three way lever are lit. The lowest shows a plain grip line.
    if (position > 0) {
        paint::led(g, cap.getCentre(), 2.0f, colour::ledOn, true);
    } else {
        g.setColour(Colour(30, 30, 32));
        g.fillRect(cap.getX() + 2.0f, cap.getCentreY(), cap.getWidth() - 4.0f, 1.0f);
    }
}

void rocker(Graphics& g, const BitmapSpec& s, int frame)
{
    lever(g, s, frame, 2);
}
void threeWay(Graphics& g, const BitmapSpec& s, int frame)
{
    lever(g, s, frame, 3);
}

// Strength blends from the dark unlit red at 0 to the full lamp colour at 1. Callers keep it
// within that range.
void glow(Graphics& g, const BitmapSpec& s, float strength)
{
    g.setColour(Colour(60, 24, 20).interpolatedWith(colour::ledOn, strength));
    g.fillRoundedRectangle(frameRect(s), 4.0f);
}

void rockerGlow(Graphics& g, const BitmapSpec& s, int frame)
{
    glow(g, s, frame == 1 ? 1.0f : 0.0f);
}
void threeWayGlow(Graphics& g, const BitmapSpec& s, int frame)
{
    // Frames 0, 1 and 2 give strengths 0, 0.5 and 1, rising with the lever's position.
    glow(g, s, frame * 0.5f);
}

// The reversed lamp strip: frame 4 silent ... frame 0 all four voices sounding.
void partLamp(Graphics& g, const BitmapSpec& s, int frame)
{
    // The lamps of the multi band's lowest row end 17 rows down at the band's
    // edge: the body keeps to rows 1 to 15.
    const Rectangle<float> body = frameRect(s).reduced(1.0f).withTrimmedBottom(1.0f);
    g.setColour(colour::panelEdge);
    g.fillRoundedRectangle(body, 2.0f);
    // Counts down because the strip is reversed: frame 4 lights none, frame 3 lights one and frame
    // 0 all four.
    const int lit = 4 - frame;
    for (int i = 0; i < 4; ++i) {
        // The remainder picks the column and the quotient the row, so lamps fill top left, top
        // right, bottom left, bottom right. Frame 2 therefore lights just the top row.
        const float x = body.getX() + 3.5f + static_cast<float>(i % 2) * 7.0f;
        const float y = body.getY() + 3.0f + static_cast<float>(i / 2) * 7.5f;
        paint::led(g, {x + 1.5f, y + 1.5f}, 2.2f, Colour(255, 170, 40), i < lit);
    }
}

void partLampGlow(Graphics& g, const BitmapSpec& s, int frame)
{
    // Reversed like the lamps: frame 4 gives 0, frame 1 gives 0.75 and frame 0 gives 1.
    glow(g, s, (4 - frame) / 4.0f);
}

void flatSwitch(Graphics& g, const BitmapSpec& s, int frame)
{
    const bool on = frame == 1;
    paint::bevel(g, frameRect(s), Colour(64, 66, 70), 2.0f, on);
    const float w = static_cast<float>(s.frameWidth), h = static_cast<float>(s.frameHeight);
    g.setColour(on ? colour::ledOn : colour::ledOff);
    // The lamp bar is at most 8 pixels wide and ends by x 11, which keeps it clear of the caption
    // starting at 16. On frames narrower than 24 pixels it shrinks to a third of the width.
    g.fillRect(Rectangle<float>(3.0f, h / 2 - 1.5f, juce::jmin(8.0f, w / 3), 3.0f));
    if (s.id == 506)
        paint::label(g, "VIB", {16.0f, 0.0f, w - 18.0f, h}, 9.0f, on ? colour::legend : colour::legendDim);
}

// Frame 0 reads ON with the pad at the left, frame 1 reads OFF with the pad at the right, and
// frame 2 is the disabled look. Here frame 1 is not the on state, unlike the other switches.
void popupSwitch(Graphics& g, const BitmapSpec& s, int frame)
{
    const Rectangle<float> body = frameRect(s).reduced(1.0f);
    const bool disabled = frame == 2;
    paint::bevel(g, body, disabled ? Colour(52, 54, 58) : Colour(60, 64, 74), 5.0f, true);
    // Pad and text take opposite halves of the body, so both choices must flip on the same frame
    // test or they would overlap.
    const Rectangle<float> pad(frame == 1 ? body.getCentreX() + 1.0f : body.getX() + 3.0f, body.getY() + 3.0f,
                               body.getWidth() / 2 - 4.0f, body.getHeight() - 6.0f);
    const Rectangle<float> text(frame == 1 ? body.getX() + 3.0f : body.getCentreX() + 1.0f, body.getY(),
                                body.getWidth() / 2 - 4.0f, body.getHeight());
    if (disabled) {
        // The pad computed above is reused with only its x changed, which centres it. Returning
        // here leaves the disabled frame without any text.
        paint::bevel(g, pad.withX(body.getCentreX() - pad.getWidth() / 2), Colour(80, 82, 86), 3.0f, false);
        return;
    }
    paint::bevel(g, pad, Colour(188, 190, 196), 3.0f, false);
    paint::label(g, frame == 1 ? "OFF" : "ON", text, 10.0f, frame == 1 ? colour::ledOn : Colour(120, 220, 140));
}

juce::String presetButtonText(int id)
{
    if (id == 181 || id == 195)
        return "P";
    // Two runs of ids each count from 1: 170 to 180 give 1 to 11, and 184 to 194 give 1 to 11
    // again. Ids 181 and 195, which follow those runs, are the P buttons handled above.
    return juce::String(id <= 180 ? id - 169 : id - 183);
}

void presetButton(Graphics& g, const BitmapSpec& s, int frame)
{
    const bool on = frame == 1;
    // The second run of ids gets a bluish face and the first a brownish one, since their captions
    // repeat.
    const bool lineTwo = s.id >= 184;
    const Colour face = lineTwo ? Colour(66, 76, 92) : Colour(92, 80, 66);
    const Rectangle<float> body = frameRect(s).reduced(1.0f);
    paint::bevel(g, body, on ? face.brighter(0.4f) : face, 2.0f, on);
    g.setColour(on ? colour::ledOn : colour::ledOff);
    g.fillRect(body.getX() + 3.0f, body.getY() + 2.0f, body.getWidth() - 6.0f, 2.0f);
    paint::label(g, presetButtonText(s.id), body.withTrimmedTop(3.0f), 9.0f,
                 on ? Colour(255, 250, 236) : colour::legend);
}

void aboutButton(Graphics& g, const BitmapSpec& s, int frame)
{
    paint::bevel(g, frameRect(s), Colour(70, 78, 96), 4.0f, frame == 1);
    paint::label(g, "RESET", frameRect(s), 10.0f, frame == 1 ? colour::ledOn : colour::legend);
}

void closeButton(Graphics& g, const BitmapSpec& s, int frame)
{
    const Rectangle<float> r = frameRect(s);
    paint::bevel(g, r, frame == 1 ? Colour(150, 40, 34) : Colour(110, 40, 36), 2.0f, frame == 1);
    // The cross is a 5 pixel square centred in the frame, so it keeps its size if the button
    // grows.
    const Rectangle<float> x = r.withSizeKeepingCentre(5.0f, 5.0f);
    g.setColour(Colour(240, 232, 226));
    g.drawLine(x.getX(), x.getY(), x.getRight(), x.getBottom(), 1.5f);
    g.drawLine(x.getRight(), x.getY(), x.getX(), x.getBottom(), 1.5f);
}

void learnButton(Graphics& g, const BitmapSpec& s, int frame)
{
    const Rectangle<float> r = frameRect(s);
    const bool on = frame == 1;
    if (s.id == 99003) {  // a check box
        // The box is always drawn sunken, whatever the frame; the tick alone shows the state. The
        // tick's points are fixed pixels and don't follow the frame size.
        paint::bevel(g, r, Colour(60, 62, 66), 2.0f, true);
        if (on) {
            g.setColour(Colour(240, 236, 226));
            juce::Path tick;
            tick.startNewSubPath(3.0f, 6.5f);
            tick.lineTo(5.5f, 9.5f);
            tick.lineTo(10.0f, 3.5f);
            g.strokePath(tick, juce::PathStrokeType(1.8f));
        }
        return;
    }
    paint::bevel(g, r, Colour(74, 76, 82), 4.0f, on);
    paint::label(g, "CLEAR", r, 11.0f, on ? colour::ledOn : colour::legend);
}

void choiceBox(Graphics& g, const BitmapSpec& s, int)
{
    g.fillAll(colour::panel);
    // The inset of 1.5 leaves room for the surround that recess draws outside its rectangle. The
    // panel colour filled first shows at the corners.
    const Rectangle<float> r = frameRect(s).reduced(1.5f);
    paint::recess(g, r);
    juce::Path arrow;
    arrow.addTriangle(r.getRight() - 10.0f, r.getCentreY() - 2.0f, r.getRight() - 4.0f, r.getCentreY() - 2.0f,
                      r.getRight() - 7.0f, r.getCentreY() + 2.0f);
    g.setColour(colour::legendDim);
    g.fillPath(arrow);
}

// Toolbar pieces sit on the toolbar band: dark metal, with no key colour.
void band(Graphics& g)
{
    // The gradient runs over rows 0 to 21 and any row below keeps the bottom colour. It covers the
    // entire frame, so a toolbar painter has to call this before drawing anything else.
    g.setGradientFill(juce::ColourGradient(colour::toolbarTop, 0.0f, 0.0f, colour::toolbarBottom, 0.0f, 21.0f, false));
    g.fillAll();
}

// Ids 130 and 131 share a caption, as do 140 and 141, because each pair is the normal and pressed
// picture of one menu button.
juce::String toolbarText(int id)
{
    switch (id) {
    case 129:
        return "SAVE";
    case 130:
    case 131:
        return "AS...";
    case 139:
        return "IMP";
    case 140:
    case 141:
        return "EXP";
    case 142:
        return "SYNTH";
    case 143:
        return "KEYB";
    case 144:
        return "DELAY";
    case 145:
        return "CHOR";
    case 150:
        return "MAP";
    case 99102:
        return "LEARN";
    default:
        return {};
    }
}

void toolbarButton(Graphics& g, const BitmapSpec& s, int frame)
{
    band(g);
    const bool on = frame == 1;
    const Rectangle<float> r = frameRect(s).reduced(1.0f, 2.0f);
    paint::bevel(g, r, on ? Colour(84, 86, 92) : Colour(62, 64, 70), 3.0f, on);
    g.setColour(on ? colour::ledOn : colour::ledOff);
    // The lamp bar takes rows 4 to 2 above the button's bottom edge. The caption's area is cut by
    // the same 4 pixels so the two don't collide.
    g.fillRect(r.getX() + 4.0f, r.getBottom() - 4.0f, r.getWidth() - 8.0f, 2.0f);
    paint::label(g, toolbarText(s.id), r.withTrimmedBottom(4.0f), 9.0f, on ? Colour(255, 246, 230) : colour::legend);
}

void downArrow(Graphics& g, Rectangle<float> r, Colour c)
{
    juce::Path p;
    p.addTriangle(r.getX(), r.getY(), r.getRight(), r.getY(), r.getCentreX(), r.getBottom());
    g.setColour(c);
    g.fillPath(p);
}

void toolbarMenu(Graphics& g, const BitmapSpec& s, int)
{
    band(g);
    // The pressed look comes from the id and not from the frame, which is ignored: 131 and 141 are
    // pressed, other ids raised.
    const bool pressed = s.id == 131 || s.id == 141;
    const Rectangle<float> r = frameRect(s).reduced(1.0f, 2.0f);
    paint::bevel(g, r, pressed ? Colour(84, 86, 92) : Colour(62, 64, 70), 3.0f, pressed);
    paint::label(g, toolbarText(s.id), r.withTrimmedBottom(6.0f), 9.0f, colour::legend);
    // The arrow fits in the 6 pixels trimmed off the caption above and ends 3 pixels before the
    // button's edge.
    downArrow(g, Rectangle<float>(r.getCentreX() - 3.0f, r.getBottom() - 6.0f, 6.0f, 3.0f), colour::legend);
}

void toolbarArrow(Graphics& g, const BitmapSpec& s, int)
{
    const bool pressed = s.id == 133 || s.id == 136 || s.id == 138;
    // Without a key colour the piece has to bring its own background, here the display colour.
    // With one, the frame's existing background is left as it is around the arrow.
    if (s.key == Key::none) {
        g.setColour(colour::lcd);
        g.fillAll();
    }
    downArrow(g, Rectangle<float>(0.5f, 6.0f, 6.0f, 4.0f), pressed ? Colour(120, 255, 140) : Colour(60, 170, 80));
}

void nameField(Graphics& g, const BitmapSpec& s, int)
{
    // Filling everything with the edge colour and then the inside one pixel smaller leaves an even
    // one pixel border.
    g.setColour(colour::lcdEdge);
    g.fillAll();
    g.setColour(colour::lcd);
    g.fillRect(frameRect(s).reduced(1.0f));
}

void presetStep(Graphics& g, const BitmapSpec& s, int frame)
{
    band(g);
    // Id 147 points up and any other id down. Here the frame only changes the colour, to the
    // accent for frame 1.
    const bool up = s.id == 147;
    const Rectangle<float> r = frameRect(s).reduced(3.0f, 1.0f);
    juce::Path p;
    if (up)
        p.addTriangle(r.getX(), r.getBottom(), r.getRight(), r.getBottom(), r.getCentreX(), r.getY());
    else
        p.addTriangle(r.getX(), r.getY(), r.getRight(), r.getY(), r.getCentreX(), r.getBottom());
    g.setColour(frame == 1 ? colour::accent : colour::legend);
    g.fillPath(p);
}

void lamp(Graphics& g, const BitmapSpec& s, int frame)
{
    band(g);
    const bool on = frame == 1;
    if (s.id == 148) {
        // A fixed centre at (5, 5) with radius 3.5 plus the ring's extra pixel spans 0.5 to 9.5,
        // so this lamp doesn't scale with its frame. The bar-shaped lamp below does.
        paint::led(g, {5.0f, 5.0f}, 3.5f, Colour(80, 230, 90), on);
        return;
    }
    const Rectangle<float> r = frameRect(s).reduced(1.0f);
    g.setColour(colour::panelEdge);
    g.fillRoundedRectangle(r, 2.0f);
    g.setColour(on ? colour::accent : Colour(70, 44, 24));
    g.fillRect(r.reduced(2.0f));
}

void learnMenu(Graphics& g, const BitmapSpec& s, int)
{
    band(g);
    // As with the other toolbar menus, a separate id carries the pressed look and the frame is
    // unused.
    const bool pressed = s.id == 99101;
    const Rectangle<float> r = frameRect(s).reduced(1.0f, 3.0f);
    paint::bevel(g, r, pressed ? Colour(84, 86, 92) : Colour(62, 64, 70), 2.0f, pressed);
    downArrow(g, Rectangle<float>(r.getCentreX() - 3.0f, r.getCentreY() - 1.5f, 6.0f, 3.0f), Colour(203, 188, 169));
}

}  // namespace

// Defined beside the scenes they belong to.
void paintMainBackground(Graphics&, const BitmapSpec&, int);
// These declarations have to stay outside the unnamed namespace. Inside it they would name
// separate functions local to this source, and the definitions elsewhere would not match them.
void paintKeyboardPageBackground(Graphics&, const BitmapSpec&, int);
void paintAboutWindow(Graphics&, const BitmapSpec&, int);
void paintLearnWindow(Graphics&, const BitmapSpec&, int);
void paintFan(Graphics&, const BitmapSpec&, int);
void paintFlap(Graphics&, const BitmapSpec&, int);
void paintFlapShadow(Graphics&, const BitmapSpec&, int);
void paintKeySlice(Graphics&, const BitmapSpec&, int);
void paintRibbonCursor(Graphics&, const BitmapSpec&, int);

// Links each art style to its painter. They all share one signature, so those that don't need the
// frame or the spec still take it and leave it unnamed. A painter used for several ids tells them
// apart through the spec.
FramePainter painterFor(Art art)
{
    switch (art) {
    case Art::mainBackgroundMulti:
    // Both main backgrounds share one painter, which receives the spec and so can tell them apart.
    case Art::mainBackgroundSingle:
        return paintMainBackground;
    case Art::keyboardPageBackground:
        return paintKeyboardPageBackground;
    case Art::aboutWindow:
        return paintAboutWindow;
    case Art::learnWindow:
        return paintLearnWindow;
    case Art::fan:
        return paintFan;
    case Art::flap:
        return paintFlap;
    case Art::flapShadow:
        return paintFlapShadow;
    case Art::toolbarButton:
        return toolbarButton;
    case Art::toolbarMenu:
        return toolbarMenu;
    case Art::toolbarArrow:
        return toolbarArrow;
    case Art::nameField:
        return nameField;
    case Art::presetStep:
        return presetStep;
    case Art::lamp:
        return lamp;
    case Art::learnMenu:
        return learnMenu;
    case Art::sliderHandle:
        return sliderHandle;
    case Art::sliderUnderlay:
        return sliderUnderlay;
    case Art::learnSliderHandle:
        return learnSliderHandle;
    case Art::learnSliderTrack:
        return learnSliderTrack;
    case Art::roundKnob:
        return roundKnob;
    case Art::skirtKnob:
        return skirtKnob;
    case Art::skirtKnobScale:
        return skirtKnobScale;
    case Art::tuneKnob:
        return tuneKnob;
    case Art::toggle:
        return toggle;
    case Art::toggleGlow:
        return toggleGlow;
    case Art::rocker:
        return rocker;
    case Art::rockerGlow:
        return rockerGlow;
    case Art::threeWay:
        return threeWay;
    case Art::threeWayGlow:
        return threeWayGlow;
    case Art::partLamp:
        return partLamp;
    case Art::partLampGlow:
        return partLampGlow;
    case Art::flatSwitch:
        return flatSwitch;
    case Art::popupSwitch:
        return popupSwitch;
    case Art::presetButton:
        return presetButton;
    case Art::aboutButton:
        return aboutButton;
    case Art::closeButton:
        return closeButton;
    case Art::learnButton:
        return learnButton;
    case Art::choiceBox:
        return choiceBox;
    case Art::keySlice:
        return paintKeySlice;
    case Art::ribbonCursor:
        return paintRibbonCursor;
    }
    // Reached for a value with no case above, so callers need to check for null before calling the
    // result. Having no default label lets compilers warn when a new style is added without a
    // case.
    return nullptr;
}

}  // namespace artwork
