/*
 * Lets a test drive a real toolbar by hand and read back what it asked of the plug-in. The fixture
 * wires plug-in, adapter and GUI interface together, then openBar builds the bar on the frame;
 * choose, click and commitName act as the user would. The plug-in answers from an in-memory tree
 * plus a current selection, and a load moves that selection and the working names together.
 * Bitmaps must be registered before openBar and the bar closed before they are unregistered.
 */
#pragma once
// The toolbar on a headless frame over a recording plug-in that holds a small
// preset tree: 2 factory banks, 3 user banks and "All" (N = 6). Menus answer
// through the stand-in's chooser, name fields through commit, time through the
// stand-in's test clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "editor/EditorTestKit.h"
#include "editor/OrvanBar.h"
#include "editor/OrvanGuiInterface.h"
#include "editor/OrvanInterface.h"
#include "platform/PlatformClock.h"
#include "widgets/BitmapManager.h"

namespace toolbar_test {

struct SubBank {
    std::string name;
    std::vector<std::string> presets;
};

struct Bank {
    std::string name;
    bool writable;
    std::vector<SubBank> subBanks;
};

// The default tree: bank i, sub-bank j, preset k is named "P<i><j><k>".
inline std::vector<Bank> sixBanks()
{
    // For example, sub(1, 2, 2) gives sub-bank "S12" with presets "P120" and "P121".
    auto sub = [](int i, int j, int count) {
        SubBank s{"S" + std::to_string(i) + std::to_string(j), {}};
        for (int k = 0; k < count; ++k)
            s.presets.push_back("P" + std::to_string(i) + std::to_string(j) + std::to_string(k));
        return s;
    };
    return {
        {"Factory A", false, {sub(0, 0, 3), sub(0, 1, 2)}},
        {"Factory B", false, {sub(1, 0, 2), sub(1, 1, 1), sub(1, 2, 2)}},
        {"User 1", true, {sub(2, 0, 3), sub(2, 1, 1)}},
        {"User 2", true, {sub(3, 0, 2)}},
        {"User 3", true, {sub(4, 0, 1), sub(4, 1, 4), sub(4, 2, 2)}},
        {"All", false, {sub(5, 0, 5)}},
    };
}

// Keeps listeners but never calls them itself: a test that edits the tree has to notify them
// through the listeners field.
class TreeOrvana : public editor_test::RecordingOrvana {
public:
    // Indices are positions in these vectors. A test that shortens one must also select a valid
    // preset, since the selection is not adjusted.
    std::vector<Bank> tree = sixBanks();
    long bank = 0, subBank = 0, preset = 0;
    // The working names, apart from the tree: SetNouveauxNoms changes these and renames nothing in
    // the tree, and the next select overwrites them.
    std::string editNames[3] = {"Factory A", "S00", "P000"};
    std::vector<PresetTreeListener*> listeners;
    long midiActive = 0;
    int treeReads = 0;  // GetNbrFichiers calls: one per menu build

    // Selects and names as a load does.
    void select(long b, long s, long p)
    {
        // The indices are used unchecked, so the caller must pass a preset that exists.
        bank = b;
        subBank = s;
        preset = p;
        editNames[0] = tree[b].name;
        editNames[1] = tree[b].subBanks[s].name;
        editNames[2] = tree[b].subBanks[s].presets[p];
    }

    // Null for an index out of range, which the readers below turn into a count of 0 or an empty
    // name. The pointer goes into tree, so don't keep it across a change of the tree.
    const SubBank* sub(long b, long s) const
    {
        if (b < 0 || b >= static_cast<long>(tree.size()) || s < 0 || s >= static_cast<long>(tree[b].subBanks.size()))
            return nullptr;
        return &tree[b].subBanks[s];
    }

    // Only the calls that change something are logged.
    float getParameter(VstInt32 id) override
    {
        // A lookup with find adds no entry to values, so reading a parameter that was never set
        // gives 0 and leaves no trace.
        auto found = values.find(id);
        return found == values.end() ? 0.0f : found->second;
    }
    void TransformIndexMultiToIndexVoix(long id, long* index, long* slot, long* section, long* base) override
    {
        *index = id;
        *slot = -1;
        *section = -1;
        *base = 0;
    }
    long GetEtatMidi() override
    {
        // Reading clears it: a test that sets midiActive to 1 gets 1 from the next call and 0 from
        // the one after.
        const long active = midiActive;
        midiActive = 0;
        return active;
    }

    bool IsBankWritable(long b) override { return b >= 0 && b < static_cast<long>(tree.size()) && tree[b].writable; }
    long GetNbrFichiers() override
    {
        ++treeReads;
        return static_cast<long>(tree.size());
    }
    long GetNbrBanque(long b) override
    {
        return b >= 0 && b < static_cast<long>(tree.size()) ? static_cast<long>(tree[b].subBanks.size()) : 0;
    }
    long GetNbrInstrument(long b, long s) override
    {
        const SubBank* found = sub(b, s);
        return found != nullptr ? static_cast<long>(found->presets.size()) : 0;
    }
    long GetNbrInstrumentCourant() override { return GetNbrInstrument(bank, subBank); }
    long GetIndiceFichier() override { return bank; }
    long GetIndiceBanque() override { return subBank; }
    long GetIndiceInstrument() override { return preset; }
    void GetNomFichier(char* name, long b) override
    {
        copy(name, b >= 0 && b < static_cast<long>(tree.size()) ? tree[b].name : "");
    }
    void GetNomBanque(char* name, long s, long b) override
    {
        // A negative bank means the selected one: with bank 2 selected, s = 1 and b = -1 give
        // "S21". A negative s has no such meaning and gives an empty name.
        const SubBank* found = sub(b < 0 ? bank : b, s);
        copy(name, found != nullptr ? found->name : "");
    }
    void GetNomInstrument(char* name, long p, long b, long s) override
    {
        // Bank and sub-bank each fall back to the selection when negative: with 2 and 0 selected,
        // p = 1 alone gives "P201".
        const SubBank* found = sub(b < 0 ? bank : b, s < 0 ? subBank : s);
        copy(name, found != nullptr && p >= 0 && p < static_cast<long>(found->presets.size()) ? found->presets[p] : "");
    }
    void GetNouveauxNoms(char* b, char* s, char* p) override
    {
        copy(b, editNames[0]);
        copy(s, editNames[1]);
        copy(p, editNames[2]);
    }
    void SetNouveauxNoms(const char* b, const char* s, const char* p) override
    {
        log("SetNouveauxNoms " + std::string(b) + " " + s + " " + p);
        editNames[0] = b;
        editNames[1] = s;
        editNames[2] = p;
    }
    bool bankNameExists(const char* name) override
    {
        for (const Bank& b : tree)
            if (b.name == name)
                return true;
        return false;
    }
    bool subbankNameExists(const char* name, long b) override
    {
        // Unlike the name getters, this needs a valid bank index; the comparison is exact,
        // including case.
        for (const SubBank& s : tree[b].subBanks)
            if (s.name == name)
                return true;
        return false;
    }
    bool presetNameExists(const char* name, long b, long s) override
    {
        for (const std::string& p : tree[b].subBanks[s].presets)
            if (p == name)
                return true;
        return false;
    }
    long SetIndicePreset(long b, long s, long p) override
    {
        RecordingOrvana::SetIndicePreset(b, s, p);
        // The base class receives the request even when the indices name no preset; the selection
        // then stays as it was, and the result is still 0.
        if (sub(b, s) != nullptr && p >= 0 && p < GetNbrInstrument(b, s))
            select(b, s, p);
        return 0;
    }
    long SetIndiceInstrument(long p) override
    {
        RecordingOrvana::SetIndiceInstrument(p);
        // Selecting again resets all three working names, so an uncommitted bank or sub-bank name
        // is dropped along with the preset's.
        select(bank, subBank, p);
        return 0;
    }
    long ExportSubbank(CCPFileIO*) override
    {
        log("ExportSubbank");
        return 0;
    }
    long ExportPreset(CCPFileIO*) override
    {
        log("ExportPreset");
        return 0;
    }
    void AddPresetTreeListener(PresetTreeListener* listener) override { listeners.push_back(listener); }
    void RemovePresetTreeListener(PresetTreeListener* listener) override
    {
        // Drops every registration of this listener, even if it was added twice; an unknown one
        // changes nothing.
        listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
    }

private:
    // Writes at most 24 bytes with the terminator, so a name longer than 23 characters is cut.
    static void copy(char* to, const std::string& from) { std::snprintf(to, 24, "%s", from.c_str()); }
};

// The main panel's page requests.
struct RecordingPanel : OrvanMainPanel {
    std::vector<std::string> pages;
    void showAbout() override {}
    void hideAbout() override {}
    void setPage(int page, bool deferred) override
    {
        pages.push_back(std::to_string(page) + (deferred ? " deferred" : " now"));
    }
};

// What a menu shows: a title per entry, "*" after a checked one, "---" for a
// separator, ">" before a nested menu.
inline std::vector<std::string> shown(const COptionMenu* menu)
{
    std::vector<std::string> entries;
    if (menu == nullptr)
        return entries;
    for (long i = 0; i < menu->getNbEntries(); ++i) {
        const CMenuItem* item = menu->getEntry(i);
        std::string text = item->isSeparator() ? "---" : item->getTitle();
        // The prefix goes on before the check mark is appended, so a checked entry with a nested
        // menu reads ">Title *".
        if (item->getSubmenu() != nullptr)
            text = ">" + text;
        if (item->isChecked())
            text += " *";
        entries.push_back(text);
    }
    return entries;
}

// Null in gives null out, so calls can be chained to reach deeper menus without a test at each
// level.
inline COptionMenu* nested(const COptionMenu* menu, long index)
{
    const CMenuItem* item = menu != nullptr ? menu->getEntry(index) : nullptr;
    return item != nullptr ? item->getSubmenu() : nullptr;
}

class ToolbarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setTestMicroseconds(1'000'000'000ULL);
        BitmapManager::regist();
        adapter.setGuiInterface(&gui);
        gui.setInstrumentInterface(&adapter);
        gui.setMainPanel(&panel);
    }
    void TearDown() override
    {
        // The bar goes first, while the bitmap it was built with is still registered.
        closeBar();
        COptionMenu::setChooser({});
        BitmapManager::unregist();
        releaseTestClock();
    }

    OrvanBar& openBar()
    {
        bar = new OrvanBar(CRect(0, 0, 1008, OrvanBar::kHeight), &frame, BitmapManager::getBitmap(1003), &adapter,
                           &gui);
        frame.addView(bar);
        // Cleared after the view is added, so what building the bar logged is gone. treeReads is
        // not part of the base class and keeps its count; compare it with a value taken after
        // openBar.
        plugin.clear();
        return *bar;
    }
    void closeBar()
    {
        if (bar != nullptr)
            frame.removeView(bar, true);
        // Being null again lets TearDown call this after a test has already closed the bar.
        bar = nullptr;
    }

    // Opens menu and chooses the path of positions (empty: dismissed).
    void choose(COptionMenu* menu, std::vector<long> path)
    {
        // A failure here returns from this helper only; the calling test goes on unless it checks
        // for it.
        ASSERT_NE(menu, nullptr);
        COptionMenu::setChooser([path](COptionMenu&) { return path; });
        menu->takeFocus();
        COptionMenu::setChooser({});
    }
    void press(long tag) { click(tag, 1.0f); }
    void release(long tag) { click(tag, 0.0f); }
    void click(long tag, float value)
    {
        CControl* control = bar->getControl(tag);
        ASSERT_NE(control, nullptr) << tag;
        // Set before the notification, because valueChanged carries no value of its own.
        control->setValue(value);
        control->valueChanged();
    }
    void commitName(int level, const std::string& text) { bar->getNameField(level)->commit(text.c_str()); }
    std::string fieldText(int level) const { return bar->getNameField(level)->getText(); }
    // Widened before the multiplication, since long may have 32 bits: 5,000,000 ms is
    // 5,000,000,000 microseconds. ms must not be negative.
    void advanceMs(long ms) { advanceTestMicroseconds(static_cast<std::uint64_t>(ms) * 1000); }

    // Declared before the adapter, which takes its address, and so destroyed after it.
    TreeOrvana plugin;
    OrvanInterface adapter{&plugin};
    OrvanGuiInterface gui;
    RecordingPanel panel;
    CFrame frame{CRect(0, 0, 1008, 608), nullptr, nullptr};
    // Null until openBar; the click and name helpers need it open.
    OrvanBar* bar = nullptr;
};

}  // namespace toolbar_test
