/*
 * Checks the map picture at three levels: the colours createMapBackground computes, the file
 * writeMapBackground leaves behind, and the stream that writes through the file interface.
 * Expected pixels come from a few hand-worked colours and from referencePicture, a slow full-plane
 * version of the same formula that must agree byte for byte. The file tests start from a known old
 * file, so each failure or cancel can be shown to leave it untouched. Float sums and the final
 * stretch to bytes depend on the whole set of presets, so one more glow can shift every pixel.
 */
#include "browser/MapBackground.h"
#include "browser/MorvaneFileOutputStream.h"
#include "common/PluginSpecific.h"
#include "presets/CCPFileIO.h"
#include "support/FileIODoubles.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace fs = std::filesystem;
using orvana::test::ScopedFileIODouble;
using orvana::test::TempHome;

namespace {

CPresetCacheEntry presetAt(float x, float y, int category)
{
    CPresetCacheEntry entry;
    entry.x = x;
    entry.y = y;
    entry.category = category;
    return entry;
}

juce::Colour pixel(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y);
}

// Comparing text makes a failed check print all three channels at once; alpha is left out.
std::string rgb(juce::Colour c)
{
    return std::to_string(c.getRed()) + "," + std::to_string(c.getGreen()) + "," + std::to_string(c.getBlue());
}

// The picture as plainly as it can be said: every preset visits every pixel.
std::vector<juce::uint8> referencePicture(const std::vector<CPresetCacheEntry>& entries)
{
    std::vector<float> cells(3 * 1024 * 1024);
    // The starting colour has 0.1 more green than red or blue, which is why empty places come out
    // green and why the stretch below has a range to divide by even without presets.
    for (size_t i = 0; i < cells.size(); i += 3) {
        cells[i] = 0.1f;
        cells[i + 1] = 0.2f;
        cells[i + 2] = 0.1f;
    }
    for (const auto& e : entries) {
        const CategoryColour& colour = categoryColour(e.category);
        for (int x = 0; x < 1024; ++x)
            for (int y = 0; y < 1024; ++y) {
                const float squared = (e.x - x) * (e.x - x) + (e.y - y) * (e.y - y);
                // The exponent sets the reach: 40 is passed between 267 and 268 pixels, since 267
                // squared gives about 39.95 and 268 squared about 40.05. Beyond that h is clamped
                // to 0.
                const double d = std::pow(static_cast<double>(squared), static_cast<double>(0.33f));
                float h = static_cast<float>(40 - d);
                if (h < 0)
                    h = 0;
                // Presets are the outer loop, so each cell sums its glows in entry order. Float
                // addition depends on order, and another order could change a byte.
                float* cell = &cells[3 * (x + 1024 * y)];
                cell[0] += colour.red * h;
                cell[1] += colour.green * h;
                cell[2] += colour.blue * h;
            }
    }
    float lo = 10000000, hi = 0;
    for (float c : cells) {
        lo = std::min(lo, c);
        hi = std::max(hi, c);
    }
    std::vector<juce::uint8> bytes(cells.size());
    for (size_t i = 0; i < cells.size(); ++i)
        bytes[i] = static_cast<juce::uint8>(static_cast<int>((cells[i] - lo) * (215 / (hi - lo)) + 40) & 255);
    return bytes;
}

// Row by row, red, green, blue: the same layout as cells[3 * (x + 1024 * y)] in referencePicture,
// so the two vectors can be compared index by index.
std::vector<juce::uint8> bytesOf(const juce::Image& image)
{
    std::vector<juce::uint8> bytes;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) {
            const auto c = image.getPixelAt(x, y);
            bytes.insert(bytes.end(), {c.getRed(), c.getGreen(), c.getBlue()});
        }
    return bytes;
}

// A file that is missing or can't be opened reads as an empty string, which differs from the old
// contents the tests expect.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(MapBackground, AnEmptyCacheIsOneGreenPicture)
{
    const juce::Image picture = createMapBackground({});
    ASSERT_EQ(picture.getWidth(), 1024);
    ASSERT_EQ(picture.getHeight(), 1024);
    EXPECT_EQ(picture.getFormat(), juce::Image::RGB);
    const std::vector<juce::uint8> bytes = bytesOf(picture);
    // Without presets the cells range from 0.1 to 0.2: red and blue are the minimum and give 40,
    // green is the maximum and gives 255.
    for (size_t i = 0; i < bytes.size(); i += 3)
        ASSERT_EQ(rgb(juce::Colour(bytes[i], bytes[i + 1], bytes[i + 2])), "40,255,40") << "pixel " << i / 3;
}

TEST(MapBackground, OnePresetGlowsWithinReachAndLeavesTheRestOneColour)
{
    const juce::Image picture = createMapBackground({presetAt(512, 512, 0)});
    // Green at the centre is the maximum and gives 255. Red and blue lie 0.1 lower, worth between
    // two and three steps here, hence 252; the same 0.1 lifts the untouched green from 40 to 42.
    EXPECT_EQ(rgb(pixel(picture, 512, 512)), "252,255,252");
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x)
            if ((x - 512) * (x - 512) + (y - 512) * (y - 512) > 268 * 268) {
                ASSERT_EQ(rgb(pixel(picture, x, y)), "40,42,40") << x << "," << y;
            }
    EXPECT_GT(pixel(picture, 512 + 200, 512).getRed(), 40);
}

TEST(MapBackground, APresetOffThePlaneStillColoursThePixelsItReaches)
{
    // The first preset is 100 pixels left of the edge, so its glow ends just before x = 168. The
    // pixel at 400,100 is beyond the reach of both presets and serves as the plain colour.
    const juce::Image picture = createMapBackground({presetAt(-100, 500, 3), presetAt(900, 900, 1)});
    const juce::Colour far = pixel(picture, 400, 100);
    EXPECT_GT(pixel(picture, 0, 500).getRed(), far.getRed());
    EXPECT_GT(pixel(picture, 150, 500).getRed(), far.getRed());
    EXPECT_EQ(pixel(picture, 168, 500), far) << "268 pixels away";
}

TEST(MapBackground, LookingOnlyWithinReachGivesTheBytesOfTheWholePlane)
{
    // The fixed seed repeats the same presets in each run of a build. Places lie up to about 150
    // pixels outside the plane, and categories include one stray value at each end, -1 and 12.
    std::mt19937 random(20);
    std::uniform_real_distribution<float> position(-150.0f, 1170.0f);
    std::uniform_int_distribution<int> category(-1, 12);
    std::vector<CPresetCacheEntry> entries;
    for (int i = 0; i < 20; ++i)
        entries.push_back(presetAt(position(random), position(random), category(random)));
    // A fractional place beyond the last pixel column, 1023, and close to the top edge tests how
    // the reach is cut at a corner.
    entries.push_back(presetAt(1023.9f, 0.5f, 11));

    const auto expected = referencePicture(entries);
    const auto actual = bytesOf(createMapBackground(entries));
    ASSERT_EQ(actual.size(), expected.size());
    // Counting gives one result for over three million bytes instead of a message for each.
    size_t differing = 0;
    for (size_t i = 0; i < actual.size(); ++i)
        differing += actual[i] != expected[i];
    EXPECT_EQ(differing, 0u);
}

TEST(MapBackground, CategoryColoursFollowTheirTableAndStrayCategoriesTakeTheFirst)
{
    EXPECT_FLOAT_EQ(categoryColour(3).red, 122.0f / 255.0f);
    EXPECT_FLOAT_EQ(categoryColour(11).blue, 121.0f / 255.0f);
    // Compares addresses, so a stray category must return the first table entry itself and not an
    // equal copy.
    EXPECT_EQ(&categoryColour(12), &categoryColour(0));
    EXPECT_EQ(&categoryColour(-1), &categoryColour(0));
    EXPECT_EQ(rgb(pixel(createMapBackground({presetAt(512, 512, 99)}), 512, 512)), "252,255,252");
}

TEST(MapBackground, PresetsAtNoFinitePlaceAddNothing)
{
    // The plain formula can't serve as the reference here: with NaN the test h < 0 is false, and
    // NaN would enter every cell. The last place is finite, but its square overflows a float.
    const juce::Image picture = createMapBackground(
        {presetAt(NAN, 3, 1), presetAt(INFINITY, 10, 2), presetAt(1e30f, -1e30f, 2)});
    EXPECT_EQ(rgb(pixel(picture, 0, 0)), "40,255,40");
    EXPECT_EQ(rgb(pixel(picture, 1023, 1023)), "40,255,40");
}

TEST(MapBackground, ACancelBetweenPresetsGivesNoPicture)
{
    // Says yes at the second question; the count of exactly 2 also shows that nothing is asked
    // after a yes.
    int asked = 0;
    const juce::Image picture = createMapBackground({presetAt(1, 1, 1), presetAt(2, 2, 2)},
                                                    [&] { return ++asked == 2; });
    EXPECT_TRUE(picture.isNull());
    EXPECT_EQ(asked, 2);
}

class MapBackgroundFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(home.dataFolder() + "/save");
        target = home.dataFolder() + "/save/mapBackground.png";
        std::ofstream(target, std::ios::binary) << "the old picture";
    }

    bool write(const std::vector<CPresetCacheEntry>& entries, const CancelCheck& cancelled = {})
    {
        return writeMapBackground(entries, specific.get(), "save/mapBackground.png", cancelled);
    }

    // Declared first, so the temporary home exists before the plug-in specifics are created and
    // outlives them.
    TempHome home;
    std::unique_ptr<PluginSpecific> specific{createOrvanaPluginSpecific()};
    fs::path target;
};

TEST_F(MapBackgroundFile, ThePictureReplacesTheOldFileAsA1024PixelPng)
{
    ASSERT_TRUE(write({presetAt(100, 200, 5)}));
    const juce::Image back = juce::ImageFileFormat::loadFrom(juce::File(target.string()));
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(back.getWidth(), 1024);
    EXPECT_EQ(back.getHeight(), 1024);
    // PNG is lossless, so the decoded picture must match a freshly computed one exactly.
    EXPECT_EQ(bytesOf(back), bytesOf(createMapBackground({presetAt(100, 200, 5)})));
    // Nothing but the picture is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(MapBackgroundFile, AFailedOpenAWriteThatFailsHalfwayOrACancelLeaveTheOldFile)
{
    struct Case {
        const char* what;
        const char* operation;
        int call;
    };
    // The first case fails before a byte is written, the second at the fourth Write, when part of
    // the picture has already gone out.
    for (const Case& c : {Case{"open refused", "Open", 1}, Case{"write refused halfway", "Write", 4}}) {
        SCOPED_TRACE(c.what);
        ScopedFileIODouble files;
        files.script.failNth(c.operation, c.call, CCPFileIO::kWriteRefused);
        // Starts true so that only a returned false can pass the check below.
        bool answer = true;
        EXPECT_NO_THROW(answer = write({presetAt(300, 300, 2)}));
        EXPECT_FALSE(answer);
        EXPECT_EQ(readFile(target), "the old picture");
    }
    // The double ended with the loop, so here the cancel alone must stop the writing. The folder
    // count then covers leftovers of all three attempts.
    EXPECT_FALSE(write({presetAt(300, 300, 2)}, [] { return true; }));
    EXPECT_EQ(readFile(target), "the old picture");
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}

TEST(MorvaneFileOutputStream, WritesThroughTheFileInterfaceAndCountsItsPosition)
{
    TempHome home;
    fs::create_directories(home.dataFolder());
    std::unique_ptr<PluginSpecific> specific{createOrvanaPluginSpecific()};
    std::unique_ptr<CCPFileIO> file(CCPFileIO::GetFileIO(specific.get()));
    ASSERT_EQ(file->Open("bytes.bin", "wb"), 0);
    {
        // The stream works on a borrowed pointer, so its block ends before the file is closed.
        MorvaneFileOutputStream stream(file.get());
        // Even the current position is refused: the stream only writes forward.
        EXPECT_FALSE(stream.setPosition(0));
        EXPECT_TRUE(stream.write("abc", 3));
        EXPECT_TRUE(stream.writeRepeatedByte('z', 2));
        EXPECT_EQ(stream.getPosition(), 5);
        stream.flush();
        EXPECT_FALSE(stream.failed());
    }
    ASSERT_EQ(file->Close(), 0);
    EXPECT_EQ(readFile(home.dataFolder() + "/bytes.bin"), "abczz");
}
