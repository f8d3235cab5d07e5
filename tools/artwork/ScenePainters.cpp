// Backgrounds, windows and the animated pieces over them.
#include "Layout.h"
#include "Painters.h"

#include <cmath>

namespace artwork {

namespace {

using juce::Colour;
using juce::Graphics;
using juce::Rectangle;
namespace colour = paint::colour;

constexpr float pi = juce::MathConstants<float>::pi;

void panelFace(Graphics& g, Rectangle<int> r)
{
    g.setGradientFill(juce::ColourGradient(colour::panelLight, 0.0f, static_cast<float>(r.getY()), colour::panel, 0.0f,
                                           static_cast<float>(r.getBottom()), false));
    g.fillRect(r);
    g.setColour(colour::panelLight.brighter(0.3f));
    g.fillRect(r.getX(), r.getY(), r.getWidth(), 1);
    g.fillRect(r.getX(), r.getY(), 1, r.getHeight());
    g.setColour(colour::panelEdge);
    g.fillRect(r.getX(), r.getBottom() - 1, r.getWidth(), 1);
    g.fillRect(r.getRight() - 1, r.getY(), 1, r.getHeight());
}

void toolbarBand(Graphics& g)
{
    g.setGradientFill(juce::ColourGradient(colour::toolbarTop, 0.0f, 0.0f, colour::toolbarBottom, 0.0f, 21.0f, false));
    g.fillRect(0, 0, 1008, 21);
    g.setColour(colour::panelEdge);
    g.fillRect(0, 20, 1008, 1);
}

void logo(Graphics& g, Rectangle<float> r)
{
    const float h = r.getHeight();
    g.setColour(colour::legend);
    g.setFont(paint::font(h * 0.62f));
    const float nameWidth = r.getWidth() * 0.74f;
    g.drawFittedText("ORVANA", r.withWidth(nameWidth).toNearestInt(), juce::Justification::centredRight, 1, 0.6f);
    g.setColour(colour::accent);
    g.setFont(paint::font(h * 0.8f));
    g.drawFittedText("2", r.withTrimmedLeft(nameWidth + 3.0f).toNearestInt(), juce::Justification::centredLeft, 1);
}

void litButton(Graphics& g, Rectangle<float> r, bool lit)
{
    paint::bevel(g, r, Colour(70, 72, 76), 2.0f, false);
    paint::led(g, r.getCentre(), 2.5f, colour::ledOn, lit);
}

void drawPlace(Graphics& g, const Place& p, juce::Point<int> origin, bool multiMode)
{
    const Rectangle<int> r = p.bounds + origin;
    const Rectangle<float> f = r.toFloat();
    switch (p.item) {
    case Item::legend:
        paint::label(g, p.text, f, static_cast<float>(p.bounds.getHeight()) - 0.5f, colour::legend);
        break;
    case Item::title:
        paint::label(g, p.text, f, 9.0f, colour::accent);
        g.setColour(colour::accent.withMultipliedBrightness(0.6f));
        g.fillRect(r.getX(), r.getBottom(), r.getWidth(), 1);
        break;
    case Item::group:
        g.setColour(colour::panelEdge);
        g.drawRoundedRectangle(f.reduced(0.5f), 4.0f, 1.0f);
        g.setColour(colour::panelLight.brighter(0.15f));
        g.drawRoundedRectangle(f.reduced(0.5f).translated(1.0f, 1.0f), 4.0f, 1.0f);
        break;
    case Item::box:
        paint::recess(g, f);
        break;
    case Item::knob: {
        const bool round = p.bounds.getWidth() == 26;
        const juce::Point<float> centre(f.getX() + (round ? 13.0f : 10.5f), f.getY() + (round ? 13.0f : 15.0f));
        // The small black-cap knob's scale stays within its 22-pixel row as well.
        const float radius = p.bitmap == 300 ? kSmallRoundKnobRadius + 0.5f : round ? 13.5f : 11.0f;
        paint::dialScale(g, centre, radius, colour::legendDim);
        break;
    }
    case Item::slider: {
        g.setColour(colour::panelEdge);
        g.fillRoundedRectangle(f.getX() + 8.5f, f.getY() + 5.0f, 3.0f, 41.0f, 1.5f);
        g.setColour(colour::legendDim);
        for (int i = 0; i <= 4; ++i)
            g.fillRect(r.getX() - 2, r.getY() + 7 + 9 * i, 3, 1);
        break;
    }
    case Item::widget:
        break;
    case Item::ribbon:
        paint::recess(g, f);
        g.setColour(colour::accent.withMultipliedBrightness(0.7f));
        g.fillRect(r.getCentreX() - 1, r.getY() + 2, 2, r.getHeight() - 4);
        paint::label(g, "PITCH RIBBON", f.translated(0.0f, -11.0f).withHeight(9.0f), 8.0f, colour::legendDim);
        break;
    case Item::logo:
        logo(g, f);
        break;
    case Item::matrixButton:
        litButton(g, f, false);
        break;
    case Item::multiButton:
        litButton(g, f, multiMode);
        break;
    case Item::fanWell:
        g.setColour(colour::panelEdge);
        g.fillEllipse(f.expanded(2.0f));
        g.setColour(Colour(12, 12, 14));
        g.fillEllipse(f);
        break;
    case Item::keyBed:
        g.setColour(Colour(14, 14, 16));
        g.fillRect(r);
        g.setColour(Colour(120, 28, 32));  // felt along the back of the keys
        g.fillRect(r.getX(), r.getY(), r.getWidth(), 2);
        g.setColour(colour::panelLight);  // the cheek right of the top C
        g.fillRect(r.getX() + 724, r.getY() + 2, r.getWidth() - 726, r.getHeight() - 2);
        break;
    }
}

void drawPanels(Graphics& g, int backgroundId, bool multiMode)
{
    for (const Place& p : layout())
        if (const auto origin = panelOrigin(backgroundId, p.panel)) {
            const Graphics::ScopedSaveState state(g);
            // The multi band's widgets reach its lower edge: nothing of its art crosses it.
            if (p.panel == Panel::multi)
                g.reduceClipRegion(origin->x, origin->y, 1008, 128);
            drawPlace(g, p, *origin, multiMode);
        }
}

}  // namespace

void paintMainBackground(Graphics& g, const BitmapSpec& spec, int)
{
    const bool multiMode = spec.art == Art::mainBackgroundMulti;
    g.fillAll(colour::panel);
    toolbarBand(g);
    panelFace(g, {0, 21, 1008, 128});
    panelFace(g, {0, 149, 290, 184});
    panelFace(g, {290, 149, 718, 184});
    panelFace(g, {0, 333, 1008, 275});
    drawPanels(g, spec.id, multiMode);
    if (!multiMode) {
        // Single mode: the multi panel draws nothing over its area, so the whole
        // set-up shows dimmed; only the multi button still works.
        g.setColour(Colour(8, 8, 10).withAlpha(0.72f));
        g.fillRect(0, 21, 1008, 128);
        for (const Place& p : layout())
            if (p.item == Item::multiButton || (p.panel == Panel::multi && p.text == "MULTI"))
                drawPlace(g, p, *panelOrigin(spec.id, Panel::multi), false);
        paint::label(g, "SINGLE MODE", {400.0f, 70.0f, 208.0f, 24.0f}, 18.0f, colour::legendDim);
    }
}

void paintKeyboardPageBackground(Graphics& g, const BitmapSpec& spec, int)
{
    g.fillAll(colour::panel);
    toolbarBand(g);
    panelFace(g, {0, 21, 1008, 33});
    panelFace(g, {0, 54, 1008, 275});
    drawPanels(g, spec.id, true);
}

void paintAboutWindow(Graphics& g, const BitmapSpec& spec, int)
{
    const Rectangle<float> body(0.0f, 0.0f, static_cast<float>(spec.frameWidth), static_cast<float>(spec.frameHeight));
    g.setColour(colour::panelEdge);
    g.fillRoundedRectangle(body, 10.0f);
    // Flat inside: the tune knobs are opaque and carry this colour.
    g.setColour(colour::aboutBody);
    g.fillRoundedRectangle(body.reduced(2.0f), 9.0f);
    g.setColour(colour::aboutBody.brighter(0.25f));
    g.fillRoundedRectangle(2.0f, 2.0f, body.getWidth() - 4.0f, 18.0f, 8.0f);
    g.fillRect(2.0f, 12.0f, body.getWidth() - 4.0f, 8.0f);
    paint::label(g, "ABOUT ORVANA 2", {12.0f, 3.0f, 300.0f, 16.0f}, 11.0f, colour::legend,
                 juce::Justification::centredLeft);

    drawPanels(g, spec.id, true);
}

void paintLearnWindow(Graphics& g, const BitmapSpec& spec, int)
{
    const Rectangle<float> r(0.0f, 0.0f, static_cast<float>(spec.frameWidth), static_cast<float>(spec.frameHeight));
    g.fillAll(colour::panelEdge);
    g.setColour(colour::panel);
    g.fillRect(r.reduced(1.0f));
    g.setGradientFill(juce::ColourGradient(Colour(74, 76, 84), 0.0f, 1.0f, Colour(40, 42, 48), 0.0f, 16.0f, false));
    g.fillRect(1.0f, 1.0f, r.getWidth() - 2.0f, 15.0f);
    drawPanels(g, spec.id, true);
}

// Five blades; twelve frames turn them by one blade pitch, so the loop is seamless.
void paintFan(Graphics& g, const BitmapSpec& spec, int frame)
{
    const juce::Point<float> c(31.5f, 31.5f);
    g.setColour(Colour(46, 48, 52));
    g.fillEllipse(0.0f, 0.0f, 63.0f, 63.0f);
    g.setColour(Colour(16, 16, 18));
    g.fillEllipse(3.0f, 3.0f, 57.0f, 57.0f);
    const float turn = 2.0f * pi / 5.0f * static_cast<float>(frame) / static_cast<float>(spec.frames);
    for (int blade = 0; blade < 5; ++blade) {
        juce::Path p;
        p.startNewSubPath(0.0f, -5.0f);
        p.quadraticTo(16.0f, -24.0f, 4.0f, -27.0f);
        p.quadraticTo(-8.0f, -20.0f, 0.0f, -5.0f);
        p.closeSubPath();
        p.applyTransform(
            juce::AffineTransform::rotation(turn + 2.0f * pi * static_cast<float>(blade) / 5.0f).translated(c.x, c.y));
        g.setColour(Colour(96, 100, 108));
        g.fillPath(p);
    }
    g.setColour(Colour(150, 152, 158));
    g.fillEllipse(c.x - 6.0f, c.y - 6.0f, 12.0f, 12.0f);
    g.setColour(Colour(60, 62, 66));
    g.drawEllipse(1.5f, 1.5f, 60.0f, 60.0f, 1.5f);
    for (int bar = 0; bar < 3; ++bar) {  // the grille in front
        const float y = 16.0f + 15.5f * static_cast<float>(bar);
        const float half = std::sqrt(juce::jmax(0.0f, 29.0f * 29.0f - (y - c.y) * (y - c.y)));
        g.fillRect(c.x - half, y - 0.5f, 2.0f * half, 1.5f);
    }
}

// The flap hinges at its top edge: frame 0 covers the matrix, each frame after
// shows less of it, frame 6 leaves only the hinge.
//
// The matrix button (main panel (31, 285), 15 x 19) lies under the flap: a
// window in the lid keeps it visible and pressable in every position. The
// button's style has no image, so its lamp is the flap's: lit in frame 6,
// where the flap rests while the matrix is on, dark in every other frame.
void paintFlap(Graphics& g, const BitmapSpec& spec, int frame)
{
    static const float lidBottom[] = {178.0f, 166.0f, 143.0f, 95.0f, 50.0f, 29.0f, 10.0f};
    litButton(g, {9.0f, 151.0f, 15.0f, 19.0f}, frame == 6);
    g.excludeClipRegion({7, 149, 19, 23});
    const float w = static_cast<float>(spec.frameWidth);
    const float h = lidBottom[juce::jlimit(0, 6, frame)];
    const float tilt = static_cast<float>(frame) / 6.0f;
    const Colour face = Colour(70, 74, 80).interpolatedWith(Colour(120, 124, 130), tilt);
    g.setGradientFill(juce::ColourGradient(face.brighter(0.2f), 0.0f, 0.0f, face.darker(0.4f), 0.0f, h, false));
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 3.0f);
    g.setColour(colour::panelEdge);
    g.drawRoundedRectangle(0.5f, 0.5f, w - 1.0f, h - 1.0f, 3.0f, 1.0f);
    g.setColour(Colour(30, 32, 36));
    g.fillRect(0.0f, 0.0f, w, 4.0f);  // the hinge
    if (h < 40.0f)                    // folded up, the lid's edge carries the panel's title
        paint::label(g, "MODULATION MATRIX", {20.0f, 1.0f, w - 40.0f, h - 1.0f}, juce::jmin(10.0f, h - 1.0f),
                     colour::accent);
    if (h > 40.0f) {
        g.setColour(Colour(150, 154, 160));
        g.fillRoundedRectangle(w / 2 - 40.0f, h - 14.0f, 80.0f, 5.0f, 2.0f);  // the pull bar
    }
    if (h > 100.0f) {
        const float textY = h * 0.45f;
        paint::label(g, "MODULATION MATRIX", {20.0f, textY - 10.0f, w - 40.0f, 14.0f}, 12.0f, colour::legend);
        paint::label(g, "press the button below to open", {20.0f, textY + 6.0f, w - 40.0f, 10.0f}, 9.0f,
                     colour::legendDim);
    }
}

// A dark band under the flap's lower edge, drawn at half strength. It fades
// to the panel's own colour instead of into the key, so it looks the same
// whether or not a half-strength draw skips the key colour.
void paintFlapShadow(Graphics& g, const BitmapSpec& spec, int)
{
    const Colour dark(6, 6, 8);
    for (int y = 0; y < spec.frameHeight; ++y) {
        const float depth = 1.0f - static_cast<float>(y) / static_cast<float>(spec.frameHeight - 1);
        for (int x = 0; x < spec.frameWidth; ++x) {
            const float edge = juce::jmin(1.0f, static_cast<float>(juce::jmin(x, spec.frameWidth - 1 - x)) / 12.0f);
            g.setColour(colour::panel.interpolatedWith(dark, depth * edge));
            g.fillRect(x, y, 1, 1);
        }
    }
}

}  // namespace artwork
