/*
 * Keeps a menu's entries as a tree of items, shows it through JUCE and turns the answer back into
 * an entry. The control flow is takeFocus, then runPopup, which yields a path of indices from the
 * top menu down, then a walk along that path to the menu that reports the choice. JUCE only hands
 * back a number, so addToPopup and pathOfItemId must number the entries in exactly the same way.
 * Submenus are reference counted through the items that hold them, and listeners may release menus
 * while a choice is being reported, so takeFocus holds references of its own.
 */
#include "platform/COptionMenu.h"

#include "platform/CBitmap.h"
#include "platform/CDrawContext.h"
#include "platform/CFrame.h"

#include <algorithm>
#include <cstring>

namespace {

COptionMenu::Chooser& chooser()
{
    static COptionMenu::Chooser instance;
    return instance;
}

}  // namespace

// ---- CMenuItem -------------------------------------------------------------------

CMenuItem::CMenuItem(const std::string& title, long flags, COptionMenu* submenu)
    : title(title), flags(flags), submenu(submenu)
{
    if (submenu != nullptr)
        submenu->remember();
}

// Delegating to the other constructor takes a further reference on the submenu. The entries'
// vector copies items when it grows or shifts, so each copy has to be matched by the destructor's
// forget.
CMenuItem::CMenuItem(const CMenuItem& other) : CMenuItem(other.title, other.flags, other.submenu)
{
}

CMenuItem& CMenuItem::operator=(const CMenuItem& other)
{
    if (this != &other) {
        // The new submenu is retained before the old one is released: when both items share one
        // submenu, releasing first could drop its last reference.
        if (other.submenu != nullptr)
            other.submenu->remember();
        if (submenu != nullptr)
            submenu->forget();
        title = other.title;
        flags = other.flags;
        submenu = other.submenu;
    }
    return *this;
}

CMenuItem::~CMenuItem()
{
    if (submenu != nullptr)
        submenu->forget();
}

// ---- COptionMenu -----------------------------------------------------------------

COptionMenu::COptionMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                         CBitmap* pressedBackground, long style)
    : CControl(size, listener, tag, background), style(style)
{
    if (pressedBackground != nullptr) {
        pressedBackground->remember();
        this->pressedBackground = pressedBackground;
    }
    // -1 stands for no current entry: getEntry then returns null and draw leaves the text out.
    value = -1.f;
    setDirty(false);
}

COptionMenu::~COptionMenu()
{
    removeAllEntry();
    if (pressedBackground != nullptr)
        pressedBackground->forget();
}

// The returned pointer points into the vector, so it holds only until entries are next added or
// removed.
CMenuItem* COptionMenu::insert(const CMenuItem& item, long index)
{
    if (index < 0 || index >= getNbEntries()) {
        items.push_back(item);
        return &items.back();
    }
    return &*items.insert(items.begin() + index, item);
}

CMenuItem* COptionMenu::addEntry(const char* title, long index, long flags)
{
    const std::string text = title != nullptr ? title : "";
    if (text == "-")
        return insert(CMenuItem("", flags | CMenuItem::kSeparator), index);
    // The prefix is matched on its two characters alone: "-Gain" becomes a greyed entry "ain".
    // Titles that may begin like this belong in addEntryLiteral.
    if (text.rfind("-G", 0) == 0)
        return insert(CMenuItem(text.substr(2), flags | CMenuItem::kDisabled), index);
    return insert(CMenuItem(text, flags), index);
}

CMenuItem* COptionMenu::addEntryLiteral(const char* title, long index, long flags)
{
    // The separator bit is masked out, so the result is an ordinary entry whatever the caller
    // passes: flags 12 (checked and separator) become 4 (checked).
    return insert(CMenuItem(title != nullptr ? title : "", flags & ~CMenuItem::kSeparator), index);
}

CMenuItem* COptionMenu::addEntry(COptionMenu* submenu, const char* title)
{
    return insert(CMenuItem(title != nullptr ? title : "", CMenuItem::kNoFlags, submenu), -1);
}

CMenuItem* COptionMenu::addSeparator()
{
    return insert(CMenuItem("", CMenuItem::kSeparator), -1);
}

bool COptionMenu::removeEntry(long index)
{
    if (index < 0 || index >= getNbEntries())
        return false;
    items.erase(items.begin() + index);
    // The erased entry may have held the last reference on the submenu remembered here, so the
    // pointer is dropped with it.
    lastMenu = nullptr;
    return true;
}

bool COptionMenu::removeAllEntry()
{
    items.clear();
    lastMenu = nullptr;
    lastIndex = -1;
    return true;
}

CMenuItem* COptionMenu::getEntry(long index) const
{
    if (index < 0 || index >= getNbEntries())
        return nullptr;
    return const_cast<CMenuItem*>(&items[static_cast<size_t>(index)]);
}

std::string COptionMenu::getEntryTitle(long index) const
{
    const CMenuItem* item = getEntry(index);
    return item != nullptr ? item->getTitle() : std::string();
}

bool COptionMenu::checkEntry(long index, bool checked)
{
    CMenuItem* item = getEntry(index);
    if (item == nullptr || item->isSeparator())
        return false;
    item->setChecked(checked);
    return true;
}

bool COptionMenu::checkEntryAlone(long index)
{
    // The marks are cleared before the index is checked, so an index outside the menu, or that of
    // a separator, leaves no entry checked and returns false.
    for (CMenuItem& item : items)
        item.setChecked(false);
    return checkEntry(index, true);
}

bool COptionMenu::isCheckEntry(long index) const
{
    const CMenuItem* item = getEntry(index);
    return item != nullptr && item->isChecked();
}

bool COptionMenu::setCurrent(long index)
{
    // The index is stored even when it is out of range; the result only tells whether an entry
    // exists there. The listener is not called.
    value = static_cast<float>(index);
    invalid();
    return index >= 0 && index < getNbEntries();
}

COptionMenu* COptionMenu::getLastItemMenu(long& index) const
{
    index = lastIndex;
    return lastMenu;
}

void COptionMenu::setFont(const CFontDesc* newFont)
{
    if (newFont != nullptr)
        font = *newFont;
}

void COptionMenu::draw(CDrawContext* context)
{
    CBitmap* picture = open && pressedBackground != nullptr ? pressedBackground : background;
    // A bitmap that carries a key colour (the bank menu's arrow asks for one)
    // leaves the pixels of that colour undrawn; any other is drawn as it is.
    if (picture != nullptr)
        picture->drawTransparent(context, size);
    const CMenuItem* current = getEntry(getCurrent());
    if ((style & kNoTextStyle) == 0 && current != nullptr && !current->isSeparator()) {
        context->setFont(&font);
        context->setFontColor(fontColor);
        context->drawString(current->getTitle().c_str(), size, false, kCenterText);
    }
    setDirty(false);
}

CMouseEventResult COptionMenu::onMouseDown(CPoint& where, const long& buttons)
{
    // Either the left or the right button opens the menu. takeFocus returns only after the choice
    // has been reported, so there is no drag or release left to follow.
    if ((buttons & (kLButton | kRButton)) == 0)
        return kMouseEventNotHandled;
    takeFocus();
    // This menu may be gone now: touch nothing of it.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void COptionMenu::addToPopup(juce::PopupMenu& popup, int& nextId) const
{
    // Separators and submenu entries count towards the column too, and each submenu starts its own
    // count. With 2 per column, breaks follow the second and fourth entries; the default of -1
    // gives none.
    long inColumn = 0;
    for (const CMenuItem& item : items) {
        if (item.isSeparator()) {
            popup.addSeparator();
        } else if (item.getSubmenu() != nullptr) {
            juce::PopupMenu sub;
            item.getSubmenu()->addToPopup(sub, nextId);
            popup.addSubMenu(juce::String::fromUTF8(item.getTitle().c_str()), sub, item.isEnabled(), nullptr,
                             item.isChecked());
        } else {
            // Only entries that can be chosen use up an id, greyed ones included. nextId is shared
            // by reference with the submenus, so ids stay unique across the whole tree.
            popup.addItem(nextId++, juce::String::fromUTF8(item.getTitle().c_str()), item.isEnabled(),
                          item.isChecked());
        }
        if (itemsPerColumn > 0 && ++inColumn == itemsPerColumn) {
            popup.addColumnBreak();
            inColumn = 0;
        }
    }
}

juce::PopupMenu COptionMenu::buildPopupMenu() const
{
    juce::PopupMenu popup;
    int nextId = 1;
    addToPopup(popup, nextId);
    return popup;
}

// Walks the entries in the order addToPopup numbers them.
std::vector<long> COptionMenu::pathOfItemId(int id) const
{
    // For entries A, separator, submenu (B, C), D the ids are A 1, B 2, C 3, D 4. Looking for 3
    // rejects A, skips the separator, pushes 2 for the submenu, rejects B and matches C, which
    // gives the path {2, 1}.
    int nextId = 1;
    std::vector<long> path;
    std::function<bool(const COptionMenu&)> find = [&](const COptionMenu& menu) {
        for (long i = 0; i < menu.getNbEntries(); ++i) {
            const CMenuItem& item = menu.items[static_cast<size_t>(i)];
            if (item.isSeparator())
                continue;
            path.push_back(i);
            if (item.getSubmenu() != nullptr ? find(*item.getSubmenu()) : nextId++ == id)
                return true;
            // No match at or below this entry: its index comes off again, so path holds only the
            // branch being searched.
            path.pop_back();
        }
        return false;
    };
    return find(*this) ? path : std::vector<long>();
}

std::vector<long> COptionMenu::runPopup()
{
    // The chooser is asked before any JUCE call, so it also answers where there is no display.
    if (chooser())
        return chooser()(*this);
    // Without a display JUCE's pop-up menus crash: a menu that cannot show is dismissed.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr || juce::Desktop::getInstance().isHeadless())
        return {};

    // The view's rectangle goes from local to frame coordinates and, with a window, on to the
    // screen, where JUCE places the menu. Width and height are kept at 1 or more.
    CRect area = size;
    localToFrame(area);
    juce::Rectangle<int> target(static_cast<int>(area.left), static_cast<int>(area.top),
                                std::max(1, static_cast<int>(area.width())),
                                std::max(1, static_cast<int>(area.height())));
    juce::Component* window = frame != nullptr ? frame->getWindowComponent() : nullptr;
    if (window != nullptr) {
        target = window->localAreaToGlobal(target);
        // JUCE closes a pop-up menu at once while no window of this process has
        // the keyboard focus, which a plug-in's window inside a host rarely has.
        window->setWantsKeyboardFocus(true);
        window->grabKeyboardFocus();
    }
    juce::PopupMenu popup = buildPopupMenu();
    const int id = popup.showMenu(juce::PopupMenu::Options().withTargetScreenArea(target));
    if (window != nullptr)
        window->setWantsKeyboardFocus(false);
    // JUCE returns 0 for a dismissed menu, which becomes the empty path.
    return id > 0 ? pathOfItemId(id) : std::vector<long>();
}

void COptionMenu::takeFocus()
{
    // The menu runs modally, so events can arrive here while it is showing; a second opening is
    // ignored.
    if (open)
        return;
    remember();  // the listener may release this menu before we are done
    open = true;
    invalid();
    // runPopup blocks until the menu closes, so the open state, with its pressed background, has
    // to be drawn now instead of at the next idle.
    if (frame != nullptr)
        frame->redrawNow();
    const std::vector<long> path = runPopup();
    open = false;
    invalid();

    // The menu that holds the chosen entry, when the path names an enabled entry.
    COptionMenu* target = this;
    long index = -1;
    // The path is checked again step by step, since a chooser may answer with anything. A bad
    // index, a separator, a greyed entry or a step below an entry without a submenu clears target.
    // A path that stops on a submenu entry leaves index at -1.
    for (size_t step = 0; step < path.size() && target != nullptr; ++step) {
        const CMenuItem* item = target->getEntry(path[step]);
        if (item == nullptr || item->isSeparator() || !item->isEnabled()) {
            target = nullptr;
        } else if (step + 1 < path.size()) {
            target = item->getSubmenu();
        } else if (item->getSubmenu() == nullptr) {
            index = path[step];
        }
    }
    // An empty path also ends up here: target is still this menu, but index was never set.
    if (target == nullptr || index < 0) {
        lastMenu = nullptr;
        lastIndex = -1;
        value = -1.f;
        valueChanged();
    } else {
        // The last choice is recorded before valueChanged, so that the listener can already read
        // it with getLastItemMenu. When a submenu holds the entry, only the submenu's value
        // changes.
        lastMenu = target;
        lastIndex = index;
        // The listener may empty the top menu and so release the submenu that is reporting; this
        // reference keeps it alive until valueChanged returns.
        target->remember();
        target->value = static_cast<float>(index);
        target->valueChanged();
        target->forget();
    }
    // Gives back the reference taken at the start. It may be the last one, so no member may be
    // used after it.
    forget();
}

void COptionMenu::doIdleStuff()
{
    if (frame != nullptr && frame->getEditor() != nullptr)
        frame->getEditor()->doIdleStuff();
}

void COptionMenu::setChooser(Chooser newChooser)
{
    chooser() = std::move(newChooser);
}
