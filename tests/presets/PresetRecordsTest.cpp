/*
 * Checks the in-memory records of the library: parameters and attributes in a preset, parameters
 * in a patch, patches in a preset, presets in a sub-bank and sub-banks in a bank. The tests pin
 * the defaults, the length and count limits, the results for null and for positions outside a
 * list, and the searches by name. Ownership follows the same nesting: an added record belongs to
 * its holder, except in the lists built to borrow records from another owner.
 */
#include "presets/CBank.h"
#include "presets/CPreset.h"
#include "presets/CSubBank.h"

#include <gtest/gtest.h>

#include <string>

TEST(PresetRecords, NewRecordsHaveTheirDefaults)
{
    CPreset preset;
    EXPECT_STREQ(preset.GetName(), "Preset?");
    // -1 stands for no position yet, since 0 is already the first place in a list.
    EXPECT_EQ(preset.GetIndex(), -1);
    EXPECT_EQ(preset.GetHomeBank(), -1);
    EXPECT_EQ(preset.GetHomeSubBank(), -1);
    EXPECT_EQ(preset.GetHomePreset(), -1);
    EXPECT_EQ(preset.GetNbParams(), 0);
    EXPECT_EQ(preset.GetNbAttributs(), 0);
    EXPECT_EQ(preset.GetNbPatchs(), 0);

    CSubBank subBank(nullptr);
    EXPECT_STREQ(subBank.GetName(), "SubBank?");
    EXPECT_EQ(subBank.GetIndex(), -1);

    CBank bank(nullptr);
    EXPECT_STREQ(bank.GetName(), "Bank?");
    EXPECT_EQ(bank.GetIndex(), -1);
    EXPECT_STREQ(bank.GetVersion(), "0000");
    EXPECT_TRUE(bank.IsWritable());

    CAttribut attribut;
    // A fresh attribute gives null and not an empty text, so callers must check before using it as
    // a string.
    EXPECT_EQ(attribut.GetAttr(), nullptr);
    EXPECT_EQ(attribut.GetValue(), nullptr);
}

// The words run in order on one preset, so a row may depend on those before it: "mood=bright"
// succeeds with 0 yet leaves the value at "dark". The split is at the first '=', which makes
// "a=b=c" the name "a" with the value "b=c". An empty name or value is accepted, a word without
// '=' is not.
TEST(PresetRecords, ConsiderAttributKeepsTheFirstValueOfEachName)
{
    struct Case {
        std::string word;
        int result;
        const char* name;  // the attribute it leaves, or null for none added
        const char* value;
    };
    // 127 characters is the longest name or value accepted; 128 is refused outright and not cut.
    const std::string name127(127, 'n');
    const std::string name128(128, 'n');
    const std::string value128(128, 'v');
    const Case cases[] = {
        {"mood=dark", 0, "mood", "dark"},
        {"mood=bright", 0, "mood", "dark"},
        {"a=b=c", 0, "a", "b=c"},
        {"=x", 0, "", "x"},
        {"tag=", 0, "tag", ""},
        {"tag", -1, nullptr, nullptr},
        {name127 + "=" + name127, 0, name127.c_str(), name127.c_str()},
        {name128 + "=x", -1, nullptr, nullptr},
        {"long=" + value128, -1, nullptr, nullptr},
    };
    CPreset preset;
    int expectedCount = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word.substr(0, 20));
        EXPECT_EQ(preset.ConsiderAttribut(c.word.c_str()), c.result);
        // A refused word must leave the count where the last accepted one put it.
        if (c.name == nullptr) {
            EXPECT_EQ(preset.GetNbAttributs(), expectedCount);
            continue;
        }
        // Stops the test here if the name is absent, because the loop below would then compare
        // nothing and pass.
        ASSERT_TRUE(preset.IsAttrExisting(c.name));
        for (int n = 0; n < preset.GetNbAttributs(); ++n) {
            if (std::string(preset.GetAttributAt(n)->GetAttr()) == c.name) {
                EXPECT_STREQ(preset.GetAttributAt(n)->GetValue(), c.value);
            }
        }
        expectedCount = preset.GetNbAttributs();
    }
    // The five are mood, a, the empty name, tag and the name of 127 characters; the second mood
    // added none.
    EXPECT_EQ(preset.GetNbAttributs(), 5);
    EXPECT_EQ(preset.ConsiderAttribut(nullptr), -1);
    // "moo" is only the beginning of "mood": names must match as a whole.
    EXPECT_FALSE(preset.IsAttrExisting("moo"));
    EXPECT_FALSE(preset.IsAttrExisting(nullptr));
    preset.CleanAttributs();
    EXPECT_EQ(preset.GetNbAttributs(), 0);
}

TEST(PresetRecords, APresetKeepsAtMost64Attributes)
{
    CPreset preset;
    // Fills the preset with a0 to a63, so that the next new name is the 65th.
    for (int n = 0; n < CPreset::kMaxAttributs; ++n)
        ASSERT_EQ(preset.ConsiderAttribut(("a" + std::to_string(n) + "=x").c_str()), 0);
    EXPECT_EQ(preset.ConsiderAttribut("one=more"), -1);
    // The full list must not hide a known name: it is recognised and gives 0, although nothing can
    // be added.
    EXPECT_EQ(preset.ConsiderAttribut("a0=again"), 0) << "a known name is no new attribute";
    EXPECT_EQ(preset.GetNbAttributs(), 64);
}

TEST(PresetRecords, ParamTextsHoldAtMost255Characters)
{
    CParam param;
    const std::string text255(255, 'k');
    const std::string text256(256, 'k');
    EXPECT_EQ(param.SetID(text255.c_str()), 0);
    EXPECT_EQ(param.SetValue(text255.c_str()), 0);
    // A refused text leaves the earlier one in place, as the two comparisons at the end show.
    EXPECT_EQ(param.SetID(text256.c_str()), -1);
    EXPECT_EQ(param.SetValue(text256.c_str()), -1);
    EXPECT_EQ(param.SetID(nullptr), -1);
    EXPECT_EQ(param.GetID(), text255);
    EXPECT_EQ(param.GetValue(), text255);
}

TEST(PresetRecords, LookupsOutsideTheListsGiveNull)
{
    CPreset preset;
    CPatch* patch = new CPatch;
    patch->AddParam(new CParam);
    // The preset now owns the patch; the raw pointer stays usable for as long as the preset lives.
    preset.AddPatch(patch);
    preset.AddParam(new CParam);
    // Null is ignored and takes no place, so the count below is 1.
    preset.AddParam(nullptr);
    preset.ConsiderAttribut("a=b");
    EXPECT_EQ(preset.GetNbParams(), 1);
    // The lists read here hold one entry, which makes 1 the first position past the end.
    for (int n : {-1, 1, 1000}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(preset.GetParamAt(n), nullptr);
        EXPECT_EQ(preset.GetPatchAt(n), nullptr);
        EXPECT_EQ(preset.GetAttributAt(n), nullptr);
        EXPECT_EQ(patch->GetParamAt(n), nullptr);
    }
    EXPECT_NE(preset.GetParamAt(0), nullptr);
    EXPECT_EQ(preset.GetPatchAt(0), patch);
    EXPECT_EQ(patch->SetName(nullptr), -1);
    EXPECT_EQ(patch->SetName("Patch1"), 0);
    EXPECT_STREQ(patch->GetName(), "Patch1");
    patch->ClearParams();
    EXPECT_EQ(patch->GetNbParams(), 0);

    CSubBank subBank(nullptr);
    EXPECT_EQ(subBank.GetPresetAt(0), nullptr);
    EXPECT_EQ(subBank.GetPresetAt(-1), nullptr);
    CBank bank(nullptr);
    EXPECT_EQ(bank.GetSubBankAt(0), nullptr);
    EXPECT_EQ(bank.GetSubBankAt(-1), nullptr);
}

// Run under LeakSanitizer: every record below is freed exactly once.
TEST(PresetRecords, OwnersFreeWhatTheyHoldAndTheAllListsFreeNothing)
{
    {
        // Leaving this block must free two patches with three parameters apiece, the preset's own
        // parameter and its attribute.
        CPreset preset;
        for (int p = 0; p < 2; ++p) {
            auto* patch = new CPatch;
            for (int n = 0; n < 3; ++n)
                patch->AddParam(new CParam);
            preset.AddPatch(patch);
        }
        preset.AddParam(new CParam);
        preset.ConsiderAttribut("mood=dark");
    }

    auto* owner = new CSubBank(nullptr);
    for (const char* name : {"Air", "Glass"}) {
        auto* preset = new CPreset;
        preset->SetName(name);
        owner->AddPreset(preset, "save/P0", 0, false);
    }
    {
        // The false makes this a borrowing list: its end must leave the presets to owner.
        CSubBank all(nullptr, false);
        for (int k = 0; k < owner->GetNbPresets(); ++k)
            all.AddPresetAll(owner->GetPresetAt(k), "save/P0", 0);
        all.AddPresetAll(nullptr, "save/P0", 0);
        EXPECT_EQ(all.GetNbPresets(), 2);
        // The same object and not a copy, so a change through one list is seen through the other.
        EXPECT_EQ(all.GetPresetAt(1), owner->GetPresetAt(1));
    }
    // Read after the borrowing list is gone; had that list freed its presets, this would touch
    // freed memory.
    EXPECT_STREQ(owner->GetPresetAt(1)->GetName(), "Glass");

    CBank allBank(nullptr);
    allBank.AddSubBank(owner, "save/P0", false);
    // Empties the bank without freeing owner, which has to happen before allBank ends so that the
    // delete below is the only release.
    allBank.RemoveAllSubBank();
    EXPECT_EQ(allBank.GetNbSubBank(), 0);
    delete owner;
}

TEST(PresetRecords, NamesKeepAtMost23BytesAndSearchesFindTheFirstExactMatch)
{
    const std::string name40 = "0123456789012345678901234567890123456789";
    CPreset preset;
    CSubBank subBank(nullptr);
    CBank bank(nullptr);
    preset.SetName(name40.c_str());
    subBank.SetName(name40.c_str());
    bank.SetName(name40.c_str());
    // Names that are too long are cut to their first 23 bytes, unlike attribute and parameter
    // texts, which are refused.
    EXPECT_EQ(preset.GetName(), name40.substr(0, 23));
    EXPECT_EQ(subBank.GetName(), name40.substr(0, 23));
    EXPECT_EQ(bank.GetName(), name40.substr(0, 23));

    CBank named(nullptr);
    // The duplicate "Leads" shows that a search gives the first match, at 0 and not 2; "leads" at
    // 3 shows that case counts.
    for (const char* name : {"Leads", "Pads", "Leads", "leads"}) {
        auto* sb = new CSubBank(nullptr);
        sb->SetName(name);
        named.AddSubBank(sb, "save/P0", false);
        auto* p = new CPreset;
        p->SetName(name);
        subBank.AddPreset(p, "save/P0", 0, false);
    }
    EXPECT_EQ(named.SearchSubBankName("Leads"), 0);
    EXPECT_EQ(named.SearchSubBankName("leads"), 3);
    EXPECT_EQ(named.SearchSubBankName("Lead"), -1);
    EXPECT_EQ(named.SearchSubBankName(nullptr), -1);
    EXPECT_EQ(subBank.SearchPresetName("Leads"), 0);
    EXPECT_EQ(subBank.SearchPresetName("Pads"), 1);
    EXPECT_EQ(subBank.SearchPresetName("Strings"), -1);
    // An added record takes its position in the list as its index, even when its name is a
    // duplicate.
    EXPECT_EQ(named.GetSubBankAt(2)->GetIndex(), 2);
    EXPECT_EQ(subBank.GetPresetAt(3)->GetIndex(), 3);
}
