/*
 * Builds the learn button and the configuration menu, and turns their value changes into calls on
 * the ControlMapClient passed in. create comes first, since the other methods work on the controls
 * it makes. process then picks the control by its tag: the button toggles the learn mode, while
 * the menu's chosen index selects a command or a configuration. Both paths refill the menu from
 * the client, so the entries and the check mark follow its state. destroy takes the controls away
 * and clears the pointers, after which the update methods do nothing.
 */
#include "widgets/LearnMenuSupport.h"

#include <cstring>

#include "widgets/AlertWindowDialogs.h"
#include "widgets/BitmapManager.h"

namespace {

// Shared fallback for every instance built without dialogs; it has no state of its own.
AlertWindowDialogs gAlertWindowDialogs;

void setTooltip(CView& view, const char* text)
{
    // The size counts the terminating zero, so the stored text can be read back as a C string.
    view.setAttribute(kCViewTooltipAttribute, static_cast<long>(std::strlen(text) + 1), text);
}

}  // namespace

LearnMenuSupport::LearnMenuSupport(LearnMenuSupportListener* listener, LearnMenuDialogs* dialogs)
    : mListener(listener), mDialogs(dialogs != nullptr ? dialogs : &gAlertWindowDialogs)
{
}

void LearnMenuSupport::create(CRect& menuSize, CRect& buttonSize, CControlListener* listener, CViewContainer* container,
                              ControlMapClient& client)
{
    mContainer = container;

    mMenu = new COptionMenu(menuSize, listener, kLearnMenuTag, BitmapManager::getBitmap(kMenuBitmap),
                            BitmapManager::getBitmap(kMenuPressedBitmap), kMenuStyle);
    setTooltip(*mMenu, kControlLearnMenuTooltip);
    mMenu->setFont(kNormalFontSmall);
    mMenu->setFontColor(getTextColor());
    updateLearnMenu(client);
    mContainer->addView(mMenu);

    // Off at first, whatever the instance's learn mode: the toolbar is new.
    mLearnButton = new COnOffButton(buttonSize, listener, kLearnButtonTag, BitmapManager::getBitmap(kLearnButtonBitmap),
                                    0);
    setTooltip(*mLearnButton, kControlLearnButtonTooltip);
    mContainer->addView(mLearnButton);
}

void LearnMenuSupport::process(CControl* control, ControlMapClient& client)
{
    if (control == nullptr)
        return;
    switch (control->getTag()) {
    case kLearnButtonTag: {
        // The client holds the learn mode, so the new state is the opposite of what it reports,
        // not the button's own value.
        const bool learning = !client.isLearning();
        client.setLearning(learning);
        // Switching learning off leaves nothing to assign, so the assignment window closes;
        // switching it on leaves the window alone.
        if (!learning && mListener != nullptr)
            mListener->closeLearnWindow();
        updateLearnMenu(client);
        updateLearnMode(client);
        break;
    }
    case kLearnMenuTag:
        processMenu(control, client);
        break;
    default:
        break;
    }
}

void LearnMenuSupport::createLearnMenu(ControlMapClient& client)
{
    if (mMenu == nullptr)
        return;
    mMenu->setCurrent(-1);
    mMenu->addEntry(kControlNewConfigMenuEntry, kNewConfig, CMenuItem::kNoFlags);
    mMenu->addEntry(kControlSaveConfigAsMenuEntry, kSaveConfigAs, CMenuItem::kNoFlags);
    mMenu->addEntry(kControlDeleteCurrentConfigMenuEntry, kDeleteCurrentConfig, CMenuItem::kNoFlags);
    mMenu->addSeparator();
    // The three commands and the separator take indexes 0 to 3, so first is 4, the value of
    // kFirstConfig that processMenu relies on. The second name then lands at index 5.
    const long first = mMenu->getNbEntries();
    const juce::StringArray names = client.getConfigNames();
    for (int i = 0; i < names.size(); ++i) {
        const bool current = client.isCurrent(*client.getControlMap(names[i]));
        // Names are the user's: "-" or "-G..." is a configuration, not menu markup.
        mMenu->addEntryLiteral(names[i].toRawUTF8(), first + i, current ? CMenuItem::kChecked : CMenuItem::kNoFlags);
    }
    mMenu->setDirty();
}

void LearnMenuSupport::processMenu(CControl* control, ControlMapClient& client)
{
    if (control == nullptr || mMenu == nullptr)
        return;
    // The menu's value is the index of the chosen entry, in the order createLearnMenu added them.
    const long index = static_cast<long>(control->getValue());
    switch (index) {
    case kNewConfig:
        // Only the client call differs between the two commands; the dialog, the name check and
        // the error handling are shared.
        addConfiguration([&client](const juce::String& name) { client.create(name); });
        break;
    case kSaveConfigAs:
        addConfiguration([&client](const juce::String& name) { client.duplicate(name); });
        break;
    case kDeleteCurrentConfig:
        deleteCurrentConfiguration(client);
        break;
    default:
        // A dismissed menu reports -1, and the separator is no configuration:
        // neither may drop the instance's configuration.
        if (index >= kFirstConfig && index < mMenu->getNbEntries()) {
            // Learning ends before the other configuration is loaded, so the learn mode is not
            // carried over into it.
            client.setLearning(false);
            // The entry's title is the configuration's name, added as UTF-8 and read back the same
            // way, so non-ASCII names still match.
            client.load(juce::String::fromUTF8(mMenu->getEntryTitle(index).c_str()));
        }
        break;
    }
    // Runs after a cancelled or failed command too.
    updateLearnMenu(client);
}

template <typename Make>
void LearnMenuSupport::addConfiguration(Make make)
{
    juce::String name;
    if (!learnSaveAs(name))
        return;
    // The check comes before make, so a refused name never reaches the client. A null result means
    // the name is usable; otherwise the text gives the reason and completes the message.
    if (const char* problem = ControlMapRepository::whyNotPlain(name)) {
        showError("Cannot use \"" + name + "\" as a configuration name: " + problem + ".");
        return;
    }
    try {
        make(name);
    } catch (const ControlMapAlreadyExists& e) {
        // A name already taken is reported to the user, and the exception stops here instead of
        // reaching the toolbar's event handling.
        showError(e.what());
    }
}

void LearnMenuSupport::deleteCurrentConfiguration(ControlMapClient& client)
{
    const int count = client.getConfigCount();
    if (count > 1 && client.getCurrent() != nullptr) {
        // The name is copied, not referenced, because both confirmation texts need it before the
        // configuration is removed.
        const juce::String name = client.getCurrent()->getName();
        if (!mDialogs->askConfirmation("Remove " + name + "?", "Are you sure you want to remove " + name + "?", "Yes",
                                       "No"))
            return;
        try {
            client.remove();
        } catch (const ControlMapNotFound& e) {
            showError(e.what());
        }
    } else if (count == 1) {
        mDialogs->showMessage("Cannot remove the last configuration", "There must be one configuration at least");
    }
}

bool LearnMenuSupport::learnSaveAs(juce::String& name)
{
    // The assignment window closes before the modal dialog opens, and stays closed if the user
    // cancels.
    if (mListener != nullptr)
        mListener->closeLearnWindow();
    return mDialogs->askConfigName(name);
}

void LearnMenuSupport::updateLearnMenu(ControlMapClient& client)
{
    if (mMenu == nullptr)
        return;
    // createLearnMenu only appends, so without this the old entries would remain and push the
    // configurations past their expected indexes.
    mMenu->removeAllEntry();
    createLearnMenu(client);
}

void LearnMenuSupport::updateLearnMode(ControlMapClient& client)
{
    if (mLearnButton == nullptr)
        return;
    mLearnButton->setValue(client.isLearning() ? 1.0f : 0.0f);
    mLearnButton->setDirty();
}

void LearnMenuSupport::destroy()
{
    if (mListener != nullptr)
        mListener->closeLearnWindow();
    if (mContainer != nullptr) {
        if (mMenu != nullptr)
            mContainer->removeView(mMenu, true);
        if (mLearnButton != nullptr)
            mContainer->removeView(mLearnButton, true);
    }
    // The container has released the views by now, so the pointers must not be used again; null
    // also makes a second destroy skip the removal.
    mMenu = nullptr;
    mLearnButton = nullptr;
}

void LearnMenuSupport::showError(const juce::String& message)
{
    mDialogs->showMessage("Error", message);
}
