#pragma once

#include "ArtworkTable.h"

#include <juce_graphics/juce_graphics.h>

// The drawing routines behind the table's art kinds. Each paints one frame into
// a graphics context whose origin is the frame's top-left corner. What a keyed
// bitmap leaves transparent becomes its key colour; what it covers is opaque.
namespace artwork {

using FramePainter = void (*)(juce::Graphics& g, const BitmapSpec& spec, int frame);

// The body of the black-cap knob (strip 300) around its centre (13, 13): it
// keeps to the rows its 22-pixel rows leave it.
constexpr float kSmallRoundKnobRadius = 8.5f;

FramePainter painterFor(Art art);

namespace paint {

// The pointer angle of knob position k of 0..63, clockwise from straight down.
float knobAngle(int k);

// The point at the given radius and angle (clockwise from straight down) around a centre.
juce::Point<float> onDial(juce::Point<float> centre, float radius, float angle);

juce::Font font(float height, bool bold = true);

// Panel colours shared by the backgrounds and the widgets drawn over them.
namespace colour {
const juce::Colour panel(38, 40, 43);
const juce::Colour panelLight(58, 61, 65);
const juce::Colour panelEdge(18, 19, 21);
const juce::Colour legend(206, 204, 196);
const juce::Colour legendDim(140, 138, 132);
const juce::Colour accent(232, 128, 40);
const juce::Colour ledOn(255, 72, 40);
const juce::Colour ledOff(78, 28, 24);
const juce::Colour lcd(14, 24, 16);
const juce::Colour lcdEdge(70, 84, 72);
const juce::Colour aboutBody(30, 34, 44);
const juce::Colour toolbarTop(64, 66, 70);
const juce::Colour toolbarBottom(30, 31, 34);
}  // namespace colour

void bevel(juce::Graphics& g, juce::Rectangle<float> r, juce::Colour face, float corner, bool pressed);
void led(juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour on, bool lit);
void label(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r, float height, juce::Colour colour,
           juce::Justification justification = juce::Justification::centred);

// A recessed box for a value the code writes over (choices, displays, name fields).
void recess(juce::Graphics& g, juce::Rectangle<float> r);

// Ticks at every seventh knob position around a knob's place, on the panel behind it.
void dialScale(juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour);

}  // namespace paint
}  // namespace artwork
