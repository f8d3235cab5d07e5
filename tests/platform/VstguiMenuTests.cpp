// Option menus of the VSTGUI stand-in, answered through the chooser seam (JUCE
// cannot show a pop-up menu without a display).

#include "VstguiTestKit.h"

using namespace vstgui_test;

namespace {

// Records every report as "tag:value".
struct MenuListener : CControlListener {
    // Grows across openings until a test clears it, so a test that never clears it compares the
    // whole sequence of reports.
    std::vector<std::string> reports;
    // Optional hook, run after the report is recorded. It may release the control, so nothing
    // after the call may use the pointer.
    std::function<void(CControl*)> then;
    void valueChanged(CControl* control) override
    {
        // The value is cut to a whole number, so a dismissed menu with tag 2093 is recorded as
        // "2093:-1".
        reports.push_back(std::to_string(control->getTag()) + ":" +
                          std::to_string(static_cast<long>(control->getValue())));
        if (then)
            then(control);
    }
};

// Answers every opened menu with a fixed path and counts the openings.
class ScopedChooser {
public:
    // The chooser is static and serves every COptionMenu. The lambda keeps its own copy of the
    // path but counts through this, so the object must stay at its address while it is installed.
    explicit ScopedChooser(std::vector<long> path)
    {
        COptionMenu::setChooser([this, path](COptionMenu&) {
            ++opened;
            return path;
        });
    }
    // Sets no chooser at all rather than bringing back an earlier one, so when one of two
    // overlapping choosers ends, neither is left installed.
    ~ScopedChooser() { COptionMenu::setChooser(nullptr); }
    int opened = 0;
};

// Renders the entries in order for one comparison: a separator becomes "-" and a disabled entry
// gets the prefix "(off)". An enabled entry titled "-" therefore looks just like a separator here,
// and only choosing it tells the two apart.
std::vector<std::string> titles(const COptionMenu& menu)
{
    std::vector<std::string> result;
    for (long i = 0; i < menu.getNbEntries(); ++i) {
        const CMenuItem* item = menu.getEntry(i);
        result.push_back(item->isSeparator() ? "-" : (item->isEnabled() ? "" : "(off)") + item->getTitle());
    }
    return result;
}

TEST(OptionMenu, TheMenuHoldingTheChoiceReportsItAndADismissalReportsMinusOneOnTheTopMenu)
{
    MenuListener listener;
    CFrame frame(CRect(0, 0, 200, 100), nullptr, nullptr);
    auto* menu = new COptionMenu(CRect(10, 10, 60, 30), &listener, 2093);
    // The tag differs from the top menu's, so the number in a report shows which menu sent it.
    auto* submenu = new COptionMenu(CRect(), &listener, 2094);
    submenu->addEntry("Bass");
    submenu->addEntry("Lead");
    menu->addEntry("Factory");
    menu->addEntry("-");
    menu->addEntry(submenu, "User");
    submenu->forget();  // the entry holds it now
    frame.addView(menu);

    // A path holds one position per menu level. In {2, 1}, 2 is "User" in the top menu (after
    // "Factory" and the separator) and 1 is "Lead" in the submenu, hence the report "2094:1".
    const struct {
        std::vector<long> path;
        std::vector<std::string> reports;
    } cases[] = {
        {{2, 1}, {"2094:1"}},                      // the separator counts as a position
        {{0}, {"2093:0"}},     {{}, {"2093:-1"}},  // dismissed
        {{1}, {"2093:-1"}},                        // a separator cannot be chosen
        {{2}, {"2093:-1"}},                        // nor a submenu's title
        {{2, 7}, {"2093:-1"}},                     // nor an entry that is not there
    };
    for (const auto& c : cases) {
        // A new chooser for each case starts its count at zero, so the check for 1 proves that
        // this takeFocus opened the menu exactly once.
        ScopedChooser chooser(c.path);
        listener.reports.clear();
        menu->takeFocus();
        EXPECT_EQ(chooser.opened, 1);
        EXPECT_EQ(listener.reports, c.reports) << c.path.size();
    }
    long index = 0;
    // The last case ended without a choice, so no menu holds a last item, although earlier cases
    // did choose one.
    EXPECT_EQ(menu->getLastItemMenu(index), nullptr);

    // A left press opens it too; the press needs no moves or release.
    ScopedChooser chooser({2, 0});
    listener.reports.clear();
    // The point (20, 20) lies inside the menu's rectangle (10, 10, 60, 30). The choice is made and
    // reported before the press returns, so the reports can be checked at once.
    EXPECT_EQ(frame.injectMouseDown(20, 20, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(listener.reports, std::vector<std::string>({"2094:0"}));
    EXPECT_EQ(menu->getLastItemMenu(index), submenu);
    EXPECT_EQ(index, 0);
}

TEST(OptionMenu, MarkupGreysAndSeparatesWhileTheLiteralFormShowsNamesAsTyped)
{
    MenuListener listener;
    COptionMenu menu(CRect(), &listener, 1);
    menu.addEntry("Copy");
    menu.addEntry("-GPaste");
    menu.addEntry("-");
    menu.addEntryLiteral("-");
    menu.addEntryLiteral("-Gx");
    // Index 0 moves every entry added so far up by one: "Copy" goes from 0 to 1, the greyed
    // "Paste" to 2, the separator to 3 and the literal "-" to 4. The paths and indices below count
    // on these positions.
    menu.addEntry("First", 0);  // inserted before the others
    menu.addEntry("Last", 99);  // past the end: appended
    EXPECT_EQ(titles(menu), std::vector<std::string>({"First", "Copy", "(off)Paste", "-", "-", "-Gx", "Last"}));
    EXPECT_EQ(menu.getEntryTitle(2), "Paste");
    // An index past the end gives an empty title.
    EXPECT_EQ(menu.getEntryTitle(40), "");

    // A disabled entry cannot be chosen; a literal "-" can.
    ScopedChooser disabled({2});
    menu.takeFocus();
    // Replaces the chooser above although that one is still in scope. The first opening thus
    // answers 2, the greyed "Paste", and reports -1; the second answers 4 and reports 4.
    ScopedChooser literal({4});
    menu.takeFocus();
    EXPECT_EQ(listener.reports, std::vector<std::string>({"1:-1", "1:4"}));

    // Every entry is checked first, so checkEntryAlone has to clear the other six and not merely
    // set its own.
    for (long i = 0; i < menu.getNbEntries(); ++i)
        menu.checkEntry(i, true);
    EXPECT_TRUE(menu.checkEntryAlone(4));
    for (long i = 0; i < menu.getNbEntries(); ++i)
        EXPECT_EQ(menu.isCheckEntry(i), i == 4) << i;

    menu.removeEntry(0);
    EXPECT_EQ(menu.getNbEntries(), 6);
    menu.removeAllEntry();
    EXPECT_EQ(menu.getNbEntries(), 0);
}

TEST(OptionMenu, EntriesFallIntoColumnsOfTheItemsPerColumnCount)
{
    COptionMenu menu(CRect(), nullptr, 0);
    for (int i = 0; i < 30; ++i)
        menu.addEntry(("Entry " + std::to_string(i)).c_str());
    menu.setNbItemsPerColumn(24);
    // Starts with one empty column, and each break opens another. A break after the last item
    // would leave a trailing 0 and fail the comparison, so 30 entries at 24 per column must give
    // exactly 24 and 6.
    std::vector<int> columns{0};
    // Kept in a local so that the menu outlives the iterator that walks it.
    const juce::PopupMenu popup = menu.buildPopupMenu();
    for (juce::PopupMenu::MenuItemIterator it(popup); it.next();) {
        ++columns.back();
        if (it.getItem().shouldBreakAfter)
            columns.push_back(0);
    }
    EXPECT_EQ(columns, std::vector<int>({24, 6}));

    // Item ids run through the submenus in order.
    auto* sub = new COptionMenu(CRect(), nullptr, 0);
    sub->addEntry("inner");
    COptionMenu nested(CRect(), nullptr, 0);
    nested.addEntry("a");
    nested.addEntry(sub, "sub");
    nested.addEntry("b");
    sub->forget();
    std::vector<std::pair<std::string, int>> ids;
    const juce::PopupMenu nestedPopup = nested.buildPopupMenu();
    // The flag makes the iterator go into submenus. The item that carries a submenu is left out of
    // the list, and since the ids collected are 1, 2 and 3 without a gap, its title takes no
    // number from the sequence.
    for (juce::PopupMenu::MenuItemIterator it(nestedPopup, true); it.next();)
        if (it.getItem().subMenu == nullptr)
            ids.emplace_back(it.getItem().text.toStdString(), it.getItem().itemID);
    EXPECT_EQ(ids, (std::vector<std::pair<std::string, int>>({{"a", 1}, {"inner", 2}, {"b", 3}})));
}

TEST(OptionMenu, TheClosedMenuDrawsItsBackgroundAndTheCurrentTextUnlessStyleSaysNoText)
{
    ArtworkFolder artwork;
    artwork.add(99100, makeImage(12, 24, [](int, int) { return rgb(10, 10, 10); }));
    artwork.add(99101, makeImage(12, 24, [](int, int) { return rgb(90, 90, 90); }));
    // 3073 contains 2048 along with other bits, so the text must stay away when further style bits
    // are set too.
    const struct {
        long style;
        bool text;
    } styles[] = {{0, true}, {2048, false}, {3073, false}};
    for (const auto& s : styles) {
        // Declared before the frame, which keeps a pointer to it, so the log is destroyed after
        // the frame.
        CDrawLog log;
        CFrame frame(CRect(0, 0, 40, 40), nullptr, nullptr);
        frame.setDrawLog(&log);
        auto* up = new CBitmap(99100);
        auto* down = new CBitmap(99101);
        auto* menu = new COptionMenu(CRect(0, 0, 12, 24), nullptr, 7, up, down, s.style);
        // The menu holds the bitmaps from here on; dropping the creator's references leaves it to
        // free them.
        up->forget();
        down->forget();
        menu->addEntry("x1");
        menu->addEntry("x2");
        menu->setCurrent(1);
        frame.addView(menu);
        frame.idle();
        EXPECT_NE(std::find(log.begin(), log.end(), "bitmap 99100 transparent dst(0,0,12,24) src(0,0)"), log.end());
        // rfind with position 0 matches only at the start of the line, so the rest of the logged
        // text call does not matter.
        const bool drewText = std::any_of(log.begin(), log.end(),
                                          [](const std::string& l) { return l.rfind("text \"x2\"", 0) == 0; });
        EXPECT_EQ(drewText, s.text) << s.style;

        // While it is open the pressed background shows.
        log.clear();
        // The check runs inside the chooser, while the menu counts as open. The pressed picture
        // must therefore be drawn before the chooser is called, not at a later idle.
        COptionMenu::setChooser([&](COptionMenu&) {
            EXPECT_NE(std::find(log.begin(), log.end(), "bitmap 99101 transparent dst(0,0,12,24) src(0,0)"), log.end());
            return std::vector<long>{0};
        });
        menu->takeFocus();
        // The lambda refers to this pass's log, so it has to go before the log does.
        COptionMenu::setChooser(nullptr);
        EXPECT_EQ(menu->getCurrent(), 0);
    }
}

TEST(OptionMenu, AListenerMayRemoveAndReleaseTheMenuWhileItReports)
{
    int deletions = 0;
    // Counts destructions through a reference. The counter is declared before the frame, so it is
    // still there if the frame is what destroys the menu.
    struct CountedMenu : COptionMenu {
        CountedMenu(MenuListener* l, int& d) : COptionMenu(CRect(0, 0, 20, 20), l, 5), d(d) {}
        ~CountedMenu() override { ++d; }
        int& d;
    };
    MenuListener listener;
    CFrame frame(CRect(0, 0, 100, 100), nullptr, nullptr);
    auto* menu = new CountedMenu(&listener, deletions);
    menu->addEntry("only");
    frame.addView(menu);
    // Releases the menu while its own report is still on the call stack, so the menu has to stay
    // alive until that code has returned.
    listener.then = [&](CControl* control) { frame.removeView(control, true); };

    // One round makes a choice and one dismisses the menu, since both paths report and both must
    // survive the removal.
    for (const std::vector<long>& path : {std::vector<long>{0}, std::vector<long>{}}) {
        ScopedChooser chooser(path);
        deletions = 0;
        // The first round uses the menu built above; its listener released that one, so the second
        // round needs a new menu.
        if (!frame.isChild(menu)) {
            menu = new CountedMenu(&listener, deletions);
            menu->addEntry("only");
            frame.addView(menu);
        }
        frame.injectMouseDown(5, 5, kLButton);
        EXPECT_EQ(deletions, 1);
        EXPECT_EQ(frame.getNbViews(), 0);
        // The release and the idle come after the menu is gone and would reach it if the frame
        // still kept it as pressed or dirty.
        frame.injectMouseUp(5, 5, kLButton);
        frame.idle();
    }
}

TEST(OptionMenu, RebuildingNestedMenusReleasesEverySubmenuOnce)
{
    // Under the sanitizer build this shows any leak or double release.
    MenuListener listener;
    COptionMenu top(CRect(), &listener, 1);
    for (int round = 0; round < 1000; ++round) {
        // Clearing at the start of a round, not at its end, leaves the last round's menus in place
        // for the checks below.
        top.removeAllEntry();
        for (int bank = 0; bank < 3; ++bank) {
            auto* banks = new COptionMenu(CRect(), &listener, 2);
            for (int sub = 0; sub < 2; ++sub) {
                auto* presets = new COptionMenu(CRect(), &listener, 3);
                presets->addEntry("Preset");
                presets->addEntry("-");
                presets->addEntry("New preset ...");
                banks->addEntry(presets, "Sub-bank");
                presets->forget();
            }
            top.addEntry(banks, "Bank");
            banks->forget();
        }
        top.addEntry("-");
        // Three banks and a separator already fill positions 0 to 3, so index 4 appends and the
        // total is 5.
        top.addEntry("New bank ...", 4);
    }
    EXPECT_EQ(top.getNbEntries(), 5);
    // One reference means that only the entry still holds the submenu, now that its creator has
    // called forget.
    EXPECT_EQ(top.getEntry(0)->getSubmenu()->getEntry(1)->getSubmenu()->getNbReference(), 1);
    // Bank 0, its second sub-bank (1), then position 2 there, "New preset ...", because the
    // separator takes position 1. The innermost menu has tag 3, hence "3:2".
    ScopedChooser chooser({0, 1, 2});
    top.takeFocus();
    EXPECT_EQ(listener.reports, std::vector<std::string>({"3:2"}));
}

}  // namespace
