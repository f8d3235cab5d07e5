#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <string>
#include <vector>

// Where the editor's panels put their widgets, and what the backgrounds draw
// for the things that have no image of their own (choice boxes, the invisible
// buttons, the logo zone, the ribbon track, legends and group frames).
namespace artwork {

enum class Panel { toolbar, multi, modulation, voice, keyboard, pageStrip, about, learnWindow };

enum class Item {
    legend,        // small text
    title,         // a group title over a rule
    group,         // a framed group
    box,           // the recess behind a choice
    knob,          // a knob place: a dial scale around it
    slider,        // a slider place: its track
    widget,        // a switch, lamp or button that draws itself
    ribbon,        // the ribbon's track
    logo,          // the logo, also the about window's hit zone
    matrixButton,  // invisible button of the modulation matrix
    multiButton,   // invisible multi/single button
    fanWell,       // the housing behind a fan
    keyBed,        // the bed under the on-screen keyboard
};

struct Place {
    Panel panel;
    Item item;
    juce::Rectangle<int> bounds;  // in the panel's own coordinates
    int bitmap;                   // the widget's strip, 0 when it has none
    std::string text;
};

const std::vector<Place>& layout();

// Where a panel's origin lies in a background (1001, 1003: the whole
// instrument; 1004: the keyboard page; 2000: the about window; 99005: the MIDI
// assignment window), or nothing when it is not shown there.
std::optional<juce::Point<int>> panelOrigin(int backgroundId, Panel panel);

}  // namespace artwork
