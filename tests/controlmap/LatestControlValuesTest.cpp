// The hand-over of controller values that arrived while a mapping was busy.

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "controlmap/LatestControlValues.h"

namespace {

using Taken = std::vector<std::tuple<Type, int, float>>;

Taken takeAll(LatestControlValues& kept)
{
    Taken taken;
    kept.take([&](Type type, int id, float value) { taken.emplace_back(type, id, value); });
    return taken;
}

TEST(LatestControlValues, EachControllerComesOnceWithItsLatestValueInIdOrder)
{
    LatestControlValues kept;
    EXPECT_TRUE(kept.empty());
    // The highest id goes in first and cc 7 goes in twice, so the expected list shows both the
    // sorting and the replacement: 0.4 takes the place of 0.2.
    kept.put(Type::nrpn, 16511, 0.1f);
    kept.put(Type::cc, 7, 0.2f);
    kept.put(Type::nrpn, 258, 0.3f);
    kept.put(Type::cc, 7, 0.4f);
    kept.put(Type::cc, 0, 0.5f);
    EXPECT_FALSE(kept.empty());

    EXPECT_EQ(takeAll(kept),
              (Taken{{Type::cc, 0, 0.5f}, {Type::cc, 7, 0.4f}, {Type::nrpn, 258, 0.3f}, {Type::nrpn, 16511, 0.1f}}));
    EXPECT_TRUE(kept.empty());
    EXPECT_TRUE(takeAll(kept).empty()) << "nothing twice";
}

TEST(LatestControlValues, KeysNoMidiMessageNamesAreRefused)
{
    LatestControlValues kept;
    // The ids probe both ends of each range: cc takes 0 to 127, nrpn takes 128 to 16511, which is
    // 128 + 16383, one id for each pair of 7-bit bytes. Type none is refused even with an id that
    // cc would accept. The two accepted puts below sit on the border between the ranges.
    const std::pair<Type, int> refused[] = {{Type::none, 7},   {Type::cc, -1},      {Type::cc, 128},
                                            {Type::nrpn, 127}, {Type::nrpn, 16512}, {Type::nrpn, -5}};
    for (const auto& [type, id] : refused)
        EXPECT_FALSE(kept.put(type, id, 1.0f)) << static_cast<int>(type) << " " << id;
    EXPECT_TRUE(kept.empty());
    EXPECT_TRUE(kept.put(Type::cc, 127, 1.0f));
    EXPECT_TRUE(kept.put(Type::nrpn, 128, 1.0f));
}

}  // namespace
