/*
 * Builds the about window from the positions in its layout header and keeps its controls in step
 * with the instrument. The switches and knobs are bound to parameter ids, while the two buttons
 * report to buttonPressed() by user id. The window listens to one parameter, the pop-up switch, to
 * enable or disable the hover switch, and idle() polls the note activity for the lamps. Without an
 * OrvanInterface behind the instrument, the lamps are set to 0 and the version text names no
 * voices.
 */
#include "editor/OrvanAboutWindow.h"

#include <string>

#include "editor/OrvanAboutWindowLayout.h"
#include "editor/OrvanGuiInterface.h"
#include "editor/OrvanInterface.h"
#include "widgets/ADisplay.h"
#include "widgets/AKnob.h"
#include "widgets/ALamp.h"
#include "widgets/ASwitch.h"
#include "widgets/BitmapManager.h"

using namespace about_layout;

namespace {

constexpr const char* kVersion = "Version 2.5.0";
constexpr const char* kRevision = "v32183";
constexpr float kPopupThreshold = 0.5f;

std::string versionText(bool partOutputs)
{
    // The edition texts: only the ten-output build names itself.
    return std::string(kVersion) + (partOutputs ? " 10 Voices" : "");
}

// This file's own compilation: each build shows when it was made.
std::string buildText()
{
    return std::string(kRevision) + " (" + __DATE__ + " / " + __TIME__ + ")";
}

}  // namespace

OrvanAboutWindow::OrvanAboutWindow(InstrumentInterface* instrument, OrvanGuiInterface* gui)
    : AWindow(instrument, gui), background(BitmapManager::getTransparentBitmap(kBackgroundBitmap)), orvanGui(gui),
      orvanInterface(dynamic_cast<OrvanInterface*>(instrument)),
      displayStyle(new ADisplayStyle(nullptr, kTextWidth, kTextHeight, kTextFontSize, kWhiteCColor, 0, 0))
{
    // The window takes its size from the artwork; when the bitmap did not load, no bounds are set
    // here and paintBack() draws nothing.
    if (background != nullptr && background->isLoaded())
        setBounds(0, 0, static_cast<int>(background->getWidth()), static_cast<int>(background->getHeight()));

    // The cast in the initialiser list gives null for any other kind of instrument, so both this
    // line and idle() test the pointer first.
    const bool partOutputs = orvanInterface != nullptr && orvanInterface->hasPartOutputs();
    const std::string lines[3] = {versionText(partOutputs), buildText(), "64-bit"};
    for (int i = 0; i < 3; ++i) {
        // The three lines share displayStyle, which the window owns and so must delete after them.
        auto* line = new ADisplay(displayStyle, lines[i].c_str(), false);
        line->setLocation(kTextX, kTextY[i]);
        addComponent(line);
    }

    popupClicSwitch = new ASwitch(OrvanGuiInterface::getSwitchStyle(kPopupClicSwitch.style), instrument,
                                  kPopupClicSwitch.id, true);
    popupClicSwitch->setLocation(kPopupClicSwitch.x, kPopupClicSwitch.y);
    addComponent(popupClicSwitch);
    popupOverSwitch = new ASwitch(OrvanGuiInterface::getSwitchStyle(kPopupOverSwitch.style), instrument,
                                  kPopupOverSwitch.id, true);
    popupOverSwitch->setLocation(kPopupOverSwitch.x, kPopupOverSwitch.y);
    addComponent(popupOverSwitch);

    for (const Place& tune : kTuneKnobs) {
        auto* knob = new AKnob(OrvanGuiInterface::getKnobStyle(tune.style), instrument, tune.id, -1, true);
        knob->setLocation(tune.x, tune.y);
        addComponent(knob);
    }

    orvanGui->addParameterListener(kPopupClicSwitch.id, this);
    // Sets the starting state from the present value, with the same test as setParameter(): 0.2
    // enables the hover switch, 0.5 disables it.
    popupOverSwitch->setEnabled(instrument->getParameter(kPopupClicSwitch.id) < kPopupThreshold);

    for (int i = 0; i < kLamps; ++i) {
        lamps[i] = new ALamp(OrvanGuiInterface::getSwitchStyle(kLampStyle));
        lamps[i]->setLocation(lampX(i), kLampY);
        addComponent(lamps[i]);
    }
    for (const Place& place : {kResetButton, kCloseButton}) {
        auto* button = new AButton(OrvanGuiInterface::getButtonStyle(place.style), nullptr);
        button->setAuto(true);
        // For these two places the id is no parameter but the number buttonPressed() switches on.
        button->setUserId(place.id);
        button->setListener(this);
        button->setLocation(place.x, place.y);
        addComponent(button);
    }
}

OrvanAboutWindow::~OrvanAboutWindow()
{
    orvanGui->removeParameterListener(kPopupClicSwitch.id, this);
    // The components go before displayStyle, since the text lines were built on it.
    removeDeleteAllComponents();
    delete displayStyle;
}

void OrvanAboutWindow::paint(CDrawContext* context, int x, int y, CRect& area)
{
    APanel::paint(context, x, y);
}

void OrvanAboutWindow::idle()
{
    for (int i = 0; i < kLamps; ++i)
        lamps[i]->setValue(orvanInterface != nullptr ? static_cast<int>(orvanInterface->getEtatNote(i)) : 0);
}

void OrvanAboutWindow::paintBack(CDrawContext* context, CRect& area, const CPoint& offset, unsigned char alpha)
{
    if (background != nullptr && background->isLoaded())
        background->drawTransparent(context, area, offset);
}

void OrvanAboutWindow::setParameter(int id, float value)
{
    if (id == kPopupClicSwitch.id)
        popupOverSwitch->setEnabled(value < kPopupThreshold);
}

void OrvanAboutWindow::buttonPressed(AButton* button, int buttons)
{
    switch (button->getUserId()) {
    // kTuneKnobs has nine places; the loop stops after the eight voice tunes, so the general tune
    // keeps its value.
    case 0:
        // Internal ids: the plug-in takes them without host automation.
        for (int i = 0; i < kVoiceTunes; ++i)
            getInstrumentInterface()->setParameter(kTuneKnobs[i].id, 0.0f);
        break;
    case 1:
        orvanGui->hideAbout();
        break;
    default:
        break;
    }
}
