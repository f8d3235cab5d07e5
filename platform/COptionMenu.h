#pragma once
// Pop-up menus of the VSTGUI stand-in.
//
// takeFocus opens the menu: a JUCE PopupMenu, shown modally at the menu's
// rectangle on the screen. When it closes, the menu that holds the chosen entry
// (a submenu reports itself, with its own tag and listener) takes the entry's
// index as its value and calls valueChanged; a dismissed menu calls
// valueChanged on the top menu with the value -1, so that its owner can take it
// off the frame. Without a display JUCE cannot show a menu: tests answer
// through a process-wide chooser.

#include "platform/CView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

class COptionMenu;

class CMenuItem {
public:
    enum Flags : long {
        kNoFlags = 0,
        kDisabled = 1 << 0,
        kChecked = 1 << 2,
        kSeparator = 1 << 3,
    };

    CMenuItem(const std::string& title, long flags, COptionMenu* submenu = nullptr);
    CMenuItem(const CMenuItem& other);
    CMenuItem& operator=(const CMenuItem& other);
    ~CMenuItem();  // releases the submenu's reference

    const std::string& getTitle() const { return title; }
    void setTitle(const std::string& text) { title = text; }
    long getFlags() const { return flags; }
    bool isEnabled() const { return (flags & kDisabled) == 0; }
    bool isChecked() const { return (flags & kChecked) != 0; }
    bool isSeparator() const { return (flags & kSeparator) != 0; }
    void setEnabled(bool state) { flags = state ? flags & ~kDisabled : flags | kDisabled; }
    void setChecked(bool state) { flags = state ? flags | kChecked : flags & ~kChecked; }
    COptionMenu* getSubmenu() const { return submenu; }

private:
    std::string title;
    long flags;
    COptionMenu* submenu;
};

class COptionMenu : public CControl {
public:
    // Style bit: the closed menu draws its background only, not the current entry's text.
    static constexpr long kNoTextStyle = 0x800;

    COptionMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background = nullptr,
                CBitmap* pressedBackground = nullptr, long style = 0);
    ~COptionMenu() override;

    // Adds an entry at index (-1 or past the end appends). Markup: "-" is a
    // separator, a "-G" prefix greys an entry shown without the prefix.
    CMenuItem* addEntry(const char* title, long index = -1, long flags = CMenuItem::kNoFlags);
    // The same without markup: names from files show as typed.
    CMenuItem* addEntryLiteral(const char* title, long index = -1, long flags = CMenuItem::kNoFlags);
    // A submenu entry; the entry holds a reference on the submenu until it goes.
    CMenuItem* addEntry(COptionMenu* submenu, const char* title);
    CMenuItem* addSeparator();
    bool removeEntry(long index);
    bool removeAllEntry();

    long getNbEntries() const { return static_cast<long>(items.size()); }
    CMenuItem* getEntry(long index) const;
    // The entry's title, "" for an index outside the menu.
    std::string getEntryTitle(long index) const;
    bool checkEntry(long index, bool checked);
    // Checks the entry at index and clears every other check mark.
    bool checkEntryAlone(long index);
    bool isCheckEntry(long index) const;
    bool setCurrent(long index);
    long getCurrent() const { return static_cast<long>(value); }
    // The menu and index of the last choice (null after a dismissal).
    COptionMenu* getLastItemMenu(long& index) const;

    void setNbItemsPerColumn(long count) { itemsPerColumn = count; }
    long getNbItemsPerColumn() const { return itemsPerColumn; }
    void setFont(const CFontDesc* newFont);
    const CFontDesc& getFont() const { return font; }
    void setFontColor(const CColor& color) { fontColor = color; }
    const CColor& getFontColor() const { return fontColor; }
    long getStyle() const { return style; }
    CBitmap* getPressedBackground() const { return pressedBackground; }
    bool isOpen() const { return open; }

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    // Opens the menu and reports the choice (see above). The listener may take
    // the menu off its frame, even release it, meanwhile.
    void takeFocus() override;
    // Runs the idle work of the editor that shows this menu.
    void doIdleStuff();
    CView* newCopy() const override { return nullptr; }

    // The JUCE menu this menu shows: item ids count from 1 through the submenus,
    // columns break after every items-per-column entries.
    juce::PopupMenu buildPopupMenu() const;

    // Test seam: answers a choice as the path of indices from the top menu down
    // (an empty path is a dismissal). Process-wide; an empty function removes it.
    using Chooser = std::function<std::vector<long>(COptionMenu& menu)>;
    static void setChooser(Chooser chooser);

private:
    CMenuItem* insert(const CMenuItem& item, long index);
    void addToPopup(juce::PopupMenu& popup, int& nextId) const;
    std::vector<long> pathOfItemId(int id) const;
    std::vector<long> runPopup();

    std::vector<CMenuItem> items;
    CBitmap* pressedBackground = nullptr;
    long style;
    long itemsPerColumn = -1;
    CFontDesc font{"DejaVu Sans", 12};
    CColor fontColor = kBlackCColor;
    bool open = false;
    COptionMenu* lastMenu = nullptr;
    long lastIndex = -1;
};
