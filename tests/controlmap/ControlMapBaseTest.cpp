// The mapping table: keys, the parameter index, controller values and passes.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ControlMapTestTools.h"
#include "controlmap/ControlMapBase.h"

namespace {

using orvana::test::RecordingHandler;

// Reads one controller's parameters in the table's own order. Entries with equal keys lie side by
// side in the order they were added, so callers may compare the whole vector. A key without
// entries gives an empty vector.
std::vector<int> parametersOf(const ControlMapBase& table, ControlKey key)
{
    std::vector<int> out;
    auto [first, last] = table.getEntries().equal_range(key);
    for (auto it = first; it != last; ++it)
        out.push_back(it->second.getParameter());
    return out;
}

// Every entry is in the index under its own key, and the index holds nothing else.
void expectIndexExact(const ControlMapBase& table)
{
    // Counts up once per entry and down once per mapped parameter. Two entries and two mapped
    // parameters end at 0, while a stale index record left by a removal would end at -1.
    int indexed = 0;
    for (const auto& [key, entry] : table.getEntries()) {
        EXPECT_EQ(table.getKey(entry.getParameter()), key) << entry.getParameter();
        ++indexed;
    }
    // The scan is bounded, so a test that maps a parameter at 2200 or above must widen it. It
    // starts below zero to catch a negative number that was indexed by mistake.
    for (int parameter = -2; parameter < 2200; ++parameter)
        if (table.isMapped(parameter))
            --indexed;
    EXPECT_EQ(indexed, 0);
}

// Parameters 40, 12 and 25 are deliberately out of numeric order, so sorting by parameter would
// fail here. Parameter 3 comes earlier in the table but reports nothing, because cc 1 was never
// moved.
TEST(ControlMapTable, OneControllerDrivesItsParametersInTheOrderTheyWereAdded)
{
    ControlMapBase table("map");
    table.addEntry(Type::cc, 7, 40);
    table.addEntry(Type::cc, 7, 12);
    table.addEntry(Type::cc, 1, 3);  // a lower key, passed first
    table.addEntry(Type::cc, 7, 25);
    table.processControl(Type::cc, 7, 1.0f);

    RecordingHandler handler;
    table.processMapping(&handler);
    // Smoothing starts at 0 and the target is 1.0, so the first pass covers the coefficient's
    // share of a distance of 1, which is the coefficient itself.
    const float step = ControlSmoothing::sSmoothingCoeffFast;
    EXPECT_EQ(handler.reports, (std::vector<std::pair<int, float>>{{40, step}, {12, step}, {25, step}}));
    expectIndexExact(table);
}

// A parameter follows one controller at a time, so adding it under nrpn 300 has to take it out
// from under cc 7. Removing by key alone would also lose parameter 2, which shares cc 7. Both
// forms of addEntry have to obey this.
TEST(ControlMapTable, ReMappingAParameterLeavesTheOldControllersOtherEntries)
{
    for (const bool withRange : {false, true}) {
        ControlMapBase table("map");
        table.addEntry(Type::cc, 7, 1);
        table.addEntry(Type::cc, 7, 2);
        if (withRange)
            table.addEntry(Type::nrpn, 300, 1, 0.25f, 0.5f);
        else
            table.addEntry(Type::nrpn, 300, 1);
        EXPECT_EQ(parametersOf(table, {Type::cc, 7}), std::vector<int>{2}) << withRange;
        EXPECT_EQ(parametersOf(table, {Type::nrpn, 300}), std::vector<int>{1}) << withRange;
        EXPECT_EQ(table.getKey(1), ControlKey(Type::nrpn, 300));
        expectIndexExact(table);
    }
}

// Without a range, adding the same pair again leaves the stored 0.2 alone. With a range, the old
// values give way to 0.1 and 0.9. Neither form may leave a duplicate, hence the final size of 1.
TEST(ControlMapTable, TheAssignmentFormKeepsAnExistingMappingAndTheReaderFormReplacesIt)
{
    ControlMapBase table("map");
    table.addEntry(Type::cc, 7, 1, 0.2f, 0.8f);
    table.addEntry(Type::cc, 7, 1);
    EXPECT_FLOAT_EQ(table.getMin(Type::cc, 7, 1), 0.2f);
    table.addEntry(Type::cc, 7, 1, 0.1f, 0.9f);
    EXPECT_FLOAT_EQ(table.getMin(Type::cc, 7, 1), 0.1f);
    EXPECT_EQ(table.getEntries().size(), 1u);
}

// A missing mapping reads as the full range 0..1, so callers need no check beforehand. Parameter
// -1 asks for the controller as a whole and is answered from its first entry.
TEST(ControlMapTable, LookupsOfMissingMappingsGiveNeutralAnswers)
{
    ControlMapBase table("map");
    table.addEntry(Type::cc, 7, 1, 0.2f, 0.8f);
    EXPECT_EQ(table.getMin(Type::cc, 7, 2), 0.0f);
    EXPECT_EQ(table.getMax(Type::cc, 7, 2), 1.0f);
    EXPECT_EQ(table.getMin(Type::cc, 8, 1), 0.0f);
    EXPECT_FLOAT_EQ(table.getMax(Type::cc, 7, -1), 0.8f);  // the controller's first entry
    EXPECT_EQ(table.getKey(2), ControlMapBase::kNullKey);
    EXPECT_FALSE(table.hasEntry(Type::cc, 8, 1));
    EXPECT_TRUE(table.hasEntry(Type::cc, 7, 1));
    table.setMin(Type::cc, 7, 2, 0.5f);  // no such entry: nothing
    EXPECT_FLOAT_EQ(table.getMin(Type::cc, 7, 1), 0.2f);
}

// Removal by controller must match the parameter too: parameter 3 is mapped, but to cc 8, so
// asking cc 7 to drop it changes nothing. With -1 both entries of cc 7 go, taking the size from 3
// to 1.
TEST(ControlMapTable, RemovingByControllerParameterAndWholeTable)
{
    ControlMapBase table("map");
    table.addEntry(Type::cc, 7, 1);
    table.addEntry(Type::cc, 7, 2);
    table.addEntry(Type::cc, 8, 3);

    table.removeEntry(Type::cc, 7, 3);  // the controller does not drive 3
    EXPECT_EQ(table.getEntries().size(), 3u);
    table.removeEntry(Type::cc, 7, -1);
    EXPECT_EQ(table.getEntries().size(), 1u);
    EXPECT_FALSE(table.isMapped(1));
    EXPECT_FALSE(table.isMapped(2));
    expectIndexExact(table);

    // Parameter 99 was never mapped, and removing it must leave the entry of parameter 3 for the
    // next call.
    table.removeParameter(99);
    table.removeParameter(3);
    EXPECT_TRUE(table.getEntries().empty());
    table.addEntry(Type::cc, 9, 4);
    table.clear();
    EXPECT_TRUE(table.getEntries().empty());
    EXPECT_FALSE(table.isMapped(4));
}

// The pass with a null handler takes the first step, from 0 to the coefficient. The pass with a
// handler therefore reports the second step, computed from the coefficient towards 1.0.
TEST(ControlMapTable, APassWithoutAHandlerStillAdvancesSmoothing)
{
    ControlMapBase table("map");
    table.addEntry(Type::cc, 7, 1);
    table.processControl(Type::cc, 7, 1.0f);
    table.processControl(Type::cc, 8, 1.0f);  // nobody listens
    table.processMapping(nullptr);
    RecordingHandler handler;
    table.processMapping(&handler);
    ASSERT_EQ(handler.reports.size(), 1u);
    EXPECT_EQ(handler.reports[0].second, ControlSmoothing::process(1.0f, ControlSmoothing::sSmoothingCoeffFast));
}

TEST(ControlMapTable, CompareAndParameterValues)
{
    ControlMapBase a("map");
    a.addEntry(Type::cc, 7, 1, 0.2f, 0.8f);
    a.addEntry(Type::cc, 7, 2);
    // The copy has its own entries: the changes made to b below leave a as it was.
    ControlMapBase b = a;
    EXPECT_EQ(a.compare(b), 0);
    b.setMax(Type::cc, 7, 1, 0.9f);
    EXPECT_EQ(a.compare(b), -1);
    b.removeParameter(2);
    // The number of entries weighs more than their content. Parameter 1 still has the larger
    // maximum in b, 0.9 against 0.8, yet a now counts as greater because it has two entries
    // against one.
    EXPECT_EQ(a.compare(b), 1);

    ParameterCommand commands[1];
    // Starts at a value no call could return as a count, so the 1 below must have been written by
    // the call.
    int count = -1;
    a.getParameterValues({Type::cc, 7, 0.5f}, commands, 1, count);  // room for one of two
    EXPECT_EQ(count, 1);
    EXPECT_EQ(commands[0].parameter, 1);
    EXPECT_FLOAT_EQ(commands[0].value, 0.5f);
}

}  // namespace
