/*
 * Builds the root panel's sub-panels once, then adds and removes them as pages change, and draws
 * the artwork behind them. A parameter notice goes through chooseBack, which picks the background
 * and, on page 0, gives the flap a direction; idle then moves the flap one frame per call until it
 * reaches that end. A deferred page change is stored and also carried out from idle. takeDownPage
 * goes by the current page number, so setPage calls it before changing that number.
 */
#include "editor/OrvanPanel.h"

#include "core/ParamIds.h"

#include <algorithm>

#include "editor/OrvanAboutWindow.h"
#include "editor/OrvanGuiInterface.h"
#include "editor/OrvanInterface.h"
#include "editor/OrvanKeyboardPanel.h"
#include "editor/OrvanModulationPanel.h"
#include "editor/OrvanPanelMulti.h"
#include "editor/OrvanVoicePanel.h"
#include "widgets/AFrame.h"
#include "widgets/AWindow.h"
#include "widgets/BitmapManager.h"
#include "widgets/WidgetHelpers.h"

namespace {

// The background artwork includes the toolbar's band at its top.
constexpr int kToolbarBand = 21;
// Positions run from 0, closed, to 6, fully open.
constexpr int kFlapOpen = OvTrap::kPositions - 1;

}  // namespace

// ---- Flap --------------------------------------------------------------------------------

OvTrap::OvTrap() : strip(BitmapManager::getBitmap(1006)), shadow(BitmapManager::getTransparentBitmap(1007))
{
}

OvTrap::~OvTrap() = default;

// The shadow is drawn first so that the strip's frame lies over it. Position 3, for instance,
// takes shadow rows 95 to 125 and the strip frame that starts at row 3 * 178 = 534. Positions 0, 1
// and 6 have no shadow.
void OvTrap::paint(CDrawContext* context, int px, int py)
{
    // The shadow's rows for positions 2, 3, 4 and 5.
    static constexpr int kShadowRows[4][2] = {{143, 166}, {95, 125}, {50, 67}, {29, 39}};
    if (position >= 2 && position <= 5) {
        const int* rows = kShadowRows[position - 2];
        shadow->drawAlphaBlend(context, CRect(px + 6, py + rows[0], px + 260, py + rows[1]), CPoint(0, 0), 128);
    }
    strip->drawTransparent(context, CRect(px, py, px + width, py + height), CPoint(0, position * kFrameHeight));
}

void OvTrap::setTrapPos(int newPosition)
{
    position = newPosition;
    repaint();
}

// ---- Main panel ------------------------------------------------------------------------

OrvanPanel::OrvanPanel(AFrame* bridge, OrvanInterface* adapter, OrvanGuiInterface* gui, int initialPage)
    : APanel(adapter, gui), adapter(adapter), gui(gui)
{
    gui->setMainPanel(this);
    gui->setVoiceListener(this);
    page = initialPage;
    flapPosition = matrixOn() ? kFlapOpen : 0;
    flapDirection = 0;

    backSingle = BitmapManager::getBitmap(kBackSingle);
    backMulti = BitmapManager::getBitmap(kBackMulti);
    backKeyboard = BitmapManager::getBitmap(kBackKeyboard);
    flapStrip = BitmapManager::getBitmap(kFlapStrip);
    flapStrip->setTransparentColor(kWidgetKeyColor);
    flapShadow = BitmapManager::getBitmap(kFlapShadow);
    // Needs the page number and the bitmaps set above. On page 0 it also leaves flapDirection at 1
    // or -1 although the flap already stands at its end; the first idle finds this and puts the
    // direction back to 0.
    chooseBack();

    // The sub-panels are only built and placed here; none is added to the panel until setPage does
    // so.
    multiPanel = new OrvanPanelMulti(adapter, gui);
    voicePanel = new OrvanVoicePanel(adapter, gui);
    keyboardPanel = new OrvanKeyboardPanel(adapter, gui);
    modulationPanel = new OrvanModulationPanel(adapter, gui);
    topStrip = new APanel(nullptr, nullptr);
    about = new OrvanAboutWindow(adapter, gui);
    flap = new OvTrap();
    flap->setBounds(22, 134, 272, 178);
    flap->setPosition(flapPosition);
    topStrip->setBounds(0, 0, kWidth, 33);
    multiPanel->setBounds(0, 0, kWidth, 128);
    modulationPanel->setBounds(0, 128, 290, 184);
    voicePanel->setBounds(290, 128, 718, 184);

    gui->addParameterListener(kIdCordsEnabled, this);
    gui->addParameterListener(kIdMultiMode, this);
}

OrvanPanel::~OrvanPanel()
{
    // The editor's interfaces may outlive this panel (a host that keeps them
    // between close and open): they must hold nothing of it.
    gui->removeParameterListener(kIdCordsEnabled, this);
    gui->removeParameterListener(kIdMultiMode, this);
    gui->clearVoiceListener(this);
    gui->clearMainPanel(this);
    for (AComponent* child :
         {static_cast<AComponent*>(multiPanel), static_cast<AComponent*>(voicePanel),
          static_cast<AComponent*>(keyboardPanel), static_cast<AComponent*>(modulationPanel),
          static_cast<AComponent*>(topStrip), static_cast<AComponent*>(about), static_cast<AComponent*>(flap)}) {
        if (child == nullptr)
            continue;
        // Taken off before the delete, so that the panel does not keep a pointer to a deleted
        // child.
        removeComponent(child);
        delete child;
    }
}

bool OrvanPanel::matrixOn()
{
    return adapter->getParameter(kIdCordsEnabled) > 0.5f;
}

// The parameter holds 0 in multi mode and the voice slot plus one in single mode, as
// OrvanPanelMulti writes it. A value above 0.5 therefore means single, whatever the id's name
// suggests.
bool OrvanPanel::singleMode()
{
    return adapter->getParameter(kIdMultiMode) > 0.5f;
}

void OrvanPanel::chooseBack()
{
    if (page == 1) {
        background = backKeyboard;
        return;
    }
    background = singleMode() ? backSingle : backMulti;
    // Set even when the matrix state has not changed: with the flap at 6 and the matrix on, the
    // direction becomes 1 and the next idle simply clears it.
    flapDirection = matrixOn() ? 1 : -1;
}

void OrvanPanel::setParameter(int id, float value)
{
    chooseBack();
    repaint();
}

void OrvanPanel::setSizeHeight(int height)
{
    // Without a frame there is nothing to resize. A height of 608 gives 608 - 21 = 587, since the
    // toolbar's band is not part of this panel.
    if (AFrame* bridge = getFrame())
        bridge->resize(kWidth, height - kToolbarBand, -1);
}

// ---- Pages --------------------------------------------------------------------------------

void OrvanPanel::setPage(int newPage, bool deferred)
{
    if (deferred) {
        // Only one request is kept: a later one replaces an earlier one that idle has not yet
        // applied.
        pendingPage = newPage;
        pagePending = true;
        return;
    }
    takeDownPage();
    AFrame* bridge = getFrame();
    if (newPage == 0) {
        // The page number must be set before chooseBack, which reads it. The flap is put straight
        // at the end that fits the matrix, so a page change shows no animation.
        page = 0;
        flapPosition = matrixOn() ? kFlapOpen : 0;
        chooseBack();
        flap->setPosition(flapPosition);
        // The keyboard starts below the middle row, at 128 + 184 = 312, and ends at 312 + 275 =
        // 587, the height of the whole page.
        keyboardPanel->setBounds(0, 312, kWidth, 275);
        keyboardPanel->setBackOffset(0);
        // The flap last: it lies over the modulation panel.
        for (AComponent* panel : wholePagePanels())
            addComponent(panel);
        addComponent(flap);
        if (bridge != nullptr)
            bridge->resize(kWidth, kWholePageHeight, -1);
    } else if (newPage == 1) {
        page = 1;
        background = backKeyboard;
        // Here it starts under the strip and ends at 33 + 275 = 308, the height of this page.
        keyboardPanel->setBounds(0, 33, kWidth, 275);
        keyboardPanel->setBackOffset(0);
        addComponent(keyboardPanel);
        addComponent(topStrip);
        if (bridge != nullptr)
            bridge->resize(kWidth, kKeyboardPageHeight, -1);
    }
    keyboardPanel->setUpToDate(false);
    repaint();
}

void OrvanPanel::takeDownPage()
{
    if (page == 1) {
        removeComponent(keyboardPanel);
        removeComponent(topStrip);
        return;
    }
    if (page == 0) {
        if (about != nullptr) {
            removeComponent(about);
            repaint();
            // Clearing aboutShown together with the save means one showing of the window leads to
            // one save, whether it ends here or in hideAbout.
            if (aboutShown != 0) {
                aboutShown = 0;
                saveTunes();
            }
        }
        removeComponent(flap);
        for (AComponent* panel : wholePagePanels())
            removeComponent(panel);
    }
}

std::vector<AComponent*> OrvanPanel::wholePagePanels() const
{
    std::vector<AComponent*> panels;
    for (AComponent* panel : {static_cast<AComponent*>(multiPanel), static_cast<AComponent*>(voicePanel),
                              static_cast<AComponent*>(keyboardPanel), static_cast<AComponent*>(modulationPanel)})
        if (panel != nullptr)
            panels.push_back(panel);
    return panels;
}

// Opening from 0 takes six calls to reach 6. The seventh finds the end, clears the direction and
// returns at once, so a pending page and the base's idle wait for the call after it.
void OrvanPanel::idle()
{
    if (flapDirection != 0) {
        if ((flapDirection > 0 && flapPosition == kFlapOpen) || (flapDirection < 0 && flapPosition == 0)) {
            flapDirection = 0;
            flap->setPosition(flapPosition);
            flap->repaint();
            return;
        }
        flapPosition = std::clamp(flapPosition + flapDirection, 0, kFlapOpen);
        flap->setPosition(flapPosition);
        flap->repaint();
        repaint();
    }
    if (pagePending) {
        // Cleared before the call, so that a deferred request made while the page changes would
        // stay pending.
        pagePending = false;
        setPage(pendingPage, false);
    }
    APanel::idle();
}

bool OrvanPanel::skipAnim()
{
    if (flapDirection == 0)
        return false;
    flapPosition = flapDirection > 0 ? kFlapOpen : 0;
    // With the direction cleared, the next idle does not move the flap again.
    flapDirection = 0;
    flap->setPosition(flapPosition);
    flap->repaint();
    repaint();
    return true;
}

// Turns a point in the panel into a point in the artwork. With the panel at y 0 and offset.v 100,
// drawing starts at artwork row 0 + 100 + 21 = 121.
void OrvanPanel::paintBack(CDrawContext* context, CRect& area, const CPoint& offset, unsigned char alpha)
{
    if (background != nullptr)
        background->drawAlphaBlend(context, area, CPoint(offset.h + x, offset.v + y + kToolbarBand), alpha);
}

// ---- About window -------------------------------------------------------------------------

void OrvanPanel::showAbout()
{
    if (page == 1 || about == nullptr)
        return;
    // A second call closes the window, so one command can both open and close it.
    if (aboutShown != 0) {
        hideAbout();
        return;
    }
    about->setLocation((width - about->getWidth()) / 2, (height - about->getHeight()) / 2);
    addComponent(about);
    aboutShown = 1;
    // Focus moves to the window only if some component holds it already, and the old holder is
    // told before the new one.
    if (focused != nullptr) {
        focused->focusLost();
        focused = about;
        about->focusGained();
    }
}

void OrvanPanel::hideAbout()
{
    if (about == nullptr || !containsComponent(about))
        return;
    removeComponent(about);
    repaint();
    if (aboutShown != 0) {
        aboutShown = 0;
        saveTunes();
    }
}

void OrvanPanel::saveTunes()
{
    adapter->WriteModularControlMidi();
}

// ---- Notices for the sub-panels ------------------------------------------------------------

void OrvanPanel::editingVoiceChanged(bool several)
{
    // Passed on whatever the page, so that panels not on display are up to date when their page
    // comes back.
    voicePanel->voiceChanged(several);
    modulationPanel->voiceChanged(several);
    keyboardPanel->voiceChanged(several);
}

void OrvanPanel::sendNoteOn(int note)
{
    keyboardPanel->sendNoteOn(note);
}

void OrvanPanel::sendNoteOff(int note)
{
    keyboardPanel->sendNoteOff(note);
}
