#include "Artwork.h"
#include "ArtworkTable.h"
#include "Painters.h"
#include "ReviewSheets.h"
#include "platform/CBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace {

using artwork::BitmapSpec;
using artwork::Key;

// The folder the build drew into: beside the plug-in objects.
juce::File builtArtwork()
{
    return juce::File(ORVANA_ARTWORK_DIR);
}

// Through the widgets' own bitmap lookup, pointed at the folder.
juce::Image lookUp(const juce::File& folder, int id)
{
    CBitmap::setResourceFolder(folder);
    CBitmap* bitmap = new CBitmap(CResourceDescription(id));
    const juce::Image image = bitmap->getImage();
    bitmap->forget();
    CBitmap::setResourceFolder(juce::File());
    return image;
}

// Loaded once: every test below reads the same files.
const juce::Image& built(int id)
{
    static std::map<int, juce::Image> cache;
    auto it = cache.find(id);
    if (it == cache.end())
        it = cache.emplace(id, lookUp(builtArtwork(), id)).first;
    return it->second;
}

const BitmapSpec& spec(int id)
{
    const BitmapSpec* s = artwork::findBitmap(id);
    EXPECT_NE(s, nullptr) << id;
    return *s;
}

// Pixels whose colour differs between two frames of a strip, in frame coordinates.
std::vector<juce::Point<int>> changedPixels(int id, int frameA, int frameB)
{
    const BitmapSpec& s = spec(id);
    const juce::Image& image = built(id);
    std::vector<juce::Point<int>> changed;
    for (int y = 0; y < s.frameHeight; ++y)
        for (int x = 0; x < s.frameWidth; ++x)
            if (image.getPixelAt(x, frameA * s.frameHeight + y) != image.getPixelAt(x, frameB * s.frameHeight + y))
                changed.push_back({x, y});
    return changed;
}

// A fresh folder under the system's temporary folder, removed afterwards.
struct ScratchFolder {
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("orvana-art", "");
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
};

bool sameRgb(juce::Colour a, juce::Colour b)
{
    return a.getRed() == b.getRed() && a.getGreen() == b.getGreen() && a.getBlue() == b.getBlue();
}

}  // namespace

// The ids the widgets, panels and windows ask the bitmap cache for. Adding or
// dropping one fails here until the table and this list agree.
TEST(ArtworkTable, HoldsExactlyTheBitmapsTheEditorReads)
{
    std::vector<int> expected = {
        1001, 1003,  1004,  1005,  1006,  1007, 2000, 99005, 129,  130,  131,  132,   133,   134,   135,   136,   137,
        138,  139,   140,   141,   142,   143,  144,  145,   146,  147,  148,  149,   150,   99100, 99101, 99102, 200,
        201,  202,   203,   204,   205,   206,  207,  208,   209,  210,  211,  99000, 99001, 300,   301,   302,   220,
        221,  222,   223,   226,   227,   228,  229,  230,   231,  310,  311,  312,   313,   314,   315,   316,   317,
        349,  350,   351,   352,   353,   354,  355,  356,   357,  358,  359,  360,   362,   363,   364,   365,   366,
        367,  368,   369,   370,   503,   504,  505,  506,   507,  170,  171,  172,   173,   174,   175,   176,   177,
        178,  179,   180,   181,   184,   185,  186,  187,   188,  189,  190,  191,   192,   193,   194,   195,   380,
        381,  99002, 99003, 99004, 99006, 5000, 5001, 5002,  5003, 5004, 5005, 5006,  5007,  5008,  198};
    std::vector<int> ids;
    for (const BitmapSpec& s : artwork::bitmapTable())
        ids.push_back(s.id);
    std::sort(expected.begin(), expected.end());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "an id appears twice";
    EXPECT_EQ(ids, expected);
}

TEST(ArtworkFiles, EveryBitmapBesideThePluginsHasTheSizeItsWidgetReads)
{
    for (const BitmapSpec& s : artwork::bitmapTable()) {
        SCOPED_TRACE(s.id);
        const juce::Image& image = built(s.id);
        ASSERT_TRUE(image.isValid()) << artwork::bitmapFileName(s.id) << " missing in " << ORVANA_ARTWORK_DIR;
        EXPECT_EQ(image.getWidth(), s.frameWidth);
        EXPECT_EQ(image.getHeight(), s.frameHeight * s.frames);
    }
}

// A keyed area that is nearly but not exactly the key shows as a coloured fringe.
TEST(ArtworkFiles, KeyedBitmapsHaveExactKeyAreasAndOpaqueOnesNoKeyColour)
{
    const juce::Colour magenta = artwork::keyColour(Key::magenta);
    for (const BitmapSpec& s : artwork::bitmapTable()) {
        SCOPED_TRACE(s.id);
        const juce::Image& image = built(s.id);
        ASSERT_TRUE(image.isValid());
        const juce::Colour key = s.key == Key::none ? magenta : artwork::keyColour(s.key);
        int keyed = 0, fringe = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < image.getHeight(); ++y) {
            for (int x = 0; x < image.getWidth(); ++x) {
                const juce::Colour c = image.getPixelAt(x, y);
                ASSERT_EQ(c.getAlpha(), 255) << "at " << x << ", " << y;
                if (sameRgb(c, key)) {
                    ++keyed;
                } else if (std::abs(c.getRed() - key.getRed()) <= 8 && std::abs(c.getGreen() - key.getGreen()) <= 8 &&
                           std::abs(c.getBlue() - key.getBlue()) <= 8) {
                    if (fringe++ == 0) {
                        firstX = x;
                        firstY = y;
                    }
                }
            }
        }
        EXPECT_EQ(fringe, 0) << "pixels within 8 of the key, first at " << firstX << ", " << firstY;
        if (s.key == Key::none) {
            EXPECT_EQ(keyed, 0) << "an opaque bitmap holds the widgets' key colour";
        }
    }
}

TEST(ArtworkFiles, ASecondRunOfTheGeneratorWritesTheSameBytes)
{
    ScratchFolder scratch;
    const juce::File folder = scratch.folder.getChildFile("second run");
    juce::ChildProcess tool;
    ASSERT_TRUE(tool.start(juce::StringArray{ORVANA_ARTWORK_TOOL, folder.getFullPathName()}));
    ASSERT_TRUE(tool.waitForProcessToFinish(60000));
    ASSERT_EQ(tool.getExitCode(), 0u) << tool.readAllProcessOutput();
    for (const BitmapSpec& s : artwork::bitmapTable()) {
        juce::MemoryBlock first, second;
        ASSERT_TRUE(builtArtwork().getChildFile(artwork::bitmapFileName(s.id)).loadFileAsData(first)) << s.id;
        ASSERT_TRUE(folder.getChildFile(artwork::bitmapFileName(s.id)).loadFileAsData(second)) << s.id;
        EXPECT_TRUE(first == second) << s.id;
    }
}

TEST(ArtworkFiles, TheToolReportsAFolderItCannotWrite)
{
    ScratchFolder scratch;
    const juce::File blocker = scratch.folder.getChildFile("a file");
    ASSERT_TRUE(blocker.replaceWithText("not a folder"));
    const juce::String error = artwork::writeArtwork(blocker.getChildFile("art"));
    EXPECT_TRUE(error.startsWith("cannot")) << error;
}

// Every on/off strip must change visibly between its frames; a strip whose
// frames came out equal leaves its widget looking dead.
TEST(ArtworkFiles, SwitchLampAndButtonFramesDifferPlainly)
{
    for (const BitmapSpec& s : artwork::bitmapTable()) {
        const bool stateStrip = s.frames >= 2 && s.frames <= 5 && s.art != artwork::Art::keySlice;
        if (!stateStrip)
            continue;
        SCOPED_TRACE(s.id);
        for (int f = 1; f < s.frames; ++f)
            EXPECT_GE(changedPixels(s.id, f - 1, f).size(), static_cast<size_t>(s.frameWidth * s.frameHeight / 40))
                << "frames " << f - 1 << " and " << f;
    }
}

// The pointer stands where the knob's value puts it: frame f of a plain strip
// shows position f, of a reversed strip position 63 - f.
TEST(ArtworkFiles, KnobPointersFollowTheValue)
{
    struct Case {
        int id;
        bool reversed;
        float cx, cy, radius;
    };
    const Case cases[] = {
        {300, false, 13.0f, 13.0f, 6.5f}, {302, false, 13.0f, 13.0f, 10.0f}, {220, true, 10.5f, 15.0f, 5.5f},
        {230, true, 10.5f, 15.0f, 5.5f},  {310, true, 12.0f, 12.0f, 6.0f},
    };
    for (const Case& c : cases) {
        const BitmapSpec& s = spec(c.id);
        const juce::Image& image = built(c.id);
        for (int frame : {0, 21, 40, 63}) {
            SCOPED_TRACE(testing::Message() << c.id << " frame " << frame);
            const int position = c.reversed ? 63 - frame : frame;
            const auto tip = artwork::paint::onDial({c.cx, c.cy}, c.radius, artwork::paint::knobAngle(position));
            const int x = static_cast<int>(tip.x), y = static_cast<int>(tip.y);
            // The same spot in the frame half a turn away shows no pointer.
            const int away = (frame + 32) % 64;
            const juce::Colour here = image.getPixelAt(x, frame * s.frameHeight + y);
            const juce::Colour there = image.getPixelAt(x, away * s.frameHeight + y);
            EXPECT_NE(here, there) << "at " << x << ", " << y;
            if (c.id == 300) {
                EXPECT_GT(here.getBrightness(), there.getBrightness() + 0.3f);
            }
        }
    }
}

// Slices overlap: each frame bit may change only the key it stands for.
TEST(ArtworkFiles, KeySliceBitsChangeOnlyTheirKey)
{
    struct Case {
        int id;
        int frame;
        juce::Rectangle<int> key;
    };
    const Case cases[] = {
        {5003, 4, {0, 0, 8, 127}},   // C, left of C#
        {5003, 2, {0, 0, 14, 80}},   // C#
        {5003, 1, {8, 0, 20, 127}},  // D
        {5004, 2, {0, 0, 14, 80}},   // D#
        {5004, 1, {4, 0, 20, 127}},  // E
        {5008, 1, {4, 0, 20, 127}},  // B
        {5001, 4, {0, 0, 1, 127}},   // B, seen only at the edge of the C
        {5001, 1, {0, 0, 20, 127}},  // C
        {5005, 4, {0, 0, 1, 127}},   // E beside the F
        {5002, 1, {0, 0, 20, 127}},  // top C
        {5000, 1, {0, 0, 20, 127}},  // lowest C
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " frame " << c.frame);
        const auto changed = changedPixels(c.id, 0, c.frame);
        EXPECT_FALSE(changed.empty());
        for (const auto& p : changed)
            ASSERT_TRUE(c.key.contains(p)) << "changed at " << p.x << ", " << p.y;
    }
    // The black key of a slice is keyed out of the white-key slice below it.
    const juce::Colour magenta = artwork::keyColour(Key::magenta);
    EXPECT_TRUE(sameRgb(built(5000).getPixelAt(15, 40), magenta));
    EXPECT_FALSE(sameRgb(built(5000).getPixelAt(15, 100), magenta));
}

// The matrix button lies under the flap and has no image of its own: every
// frame shows it, dark where the flap moves or rests closed, lit in frame 6,
// where the flap rests while the matrix is on.
TEST(ArtworkFiles, TheFlapShowsTheMatrixButtonLitOnlyOpenAndOpensFrameByFrame)
{
    const BitmapSpec& s = spec(1006);
    const juce::Image& flap = built(1006);
    const juce::Colour magenta = artwork::keyColour(Key::magenta);
    // The lamp's centre: flap (16, 160), main panel (38, 294), background (38, 315).
    const juce::Colour dark = built(1003).getPixelAt(38, 315);
    EXPECT_LT(dark.getRed(), 160);
    int previousCover = s.frameWidth * s.frameHeight + 1;
    for (int frame = 0; frame < s.frames; ++frame) {
        SCOPED_TRACE(frame);
        const juce::Colour lamp = flap.getPixelAt(16, frame * s.frameHeight + 160);
        if (frame < 6) {
            EXPECT_TRUE(sameRgb(lamp, dark));
        } else {
            EXPECT_GT(lamp.getRed(), 200);
            EXPECT_GT(lamp.getRed() - lamp.getGreen(), 100);
        }
        int cover = 0;
        for (int y = 0; y < s.frameHeight; ++y)
            for (int x = 0; x < s.frameWidth; ++x)
                cover += sameRgb(flap.getPixelAt(x, frame * s.frameHeight + y), magenta) ? 0 : 1;
        EXPECT_LT(cover, previousCover);
        previousCover = cover;
    }
}

// The multi band is 128 rows high and its lowest row of widgets stands where
// their frames reach its edge (knobs at 105, lamps at 111, switches and edit
// buttons at 112): what a frame shows must end above row 128, or the band cuts it.
TEST(ArtworkFiles, TheMultiBandsLowestRowOfWidgetsEndsAboveTheBandsEdge)
{
    const juce::Colour magenta = artwork::keyColour(Key::magenta);
    const struct {
        int id, top;
    } rows[] = {{300, 105}, {364, 111}, {366, 112}, {367, 112}};
    for (const auto& r : rows) {
        const BitmapSpec& s = spec(r.id);
        const juce::Image& image = built(r.id);
        int lowest = -1;
        for (int frame = 0; frame < s.frames; ++frame)
            for (int y = 0; y < s.frameHeight; ++y)
                for (int x = 0; x < s.frameWidth; ++x)
                    if (!sameRgb(image.getPixelAt(x, frame * s.frameHeight + y), magenta))
                        lowest = std::max(lowest, y);
        EXPECT_LT(r.top + lowest, 128) << "bitmap " << r.id << " is cut by " << r.top + lowest - 127 << " rows";
    }
}

// Pictures for people: a contact sheet and the backgrounds with their widgets,
// in the build's artefacts folder.
TEST(ArtworkReview, WritesAContactSheetAndSnapshotsOfTheBackgrounds)
{
    const char* binaryDir = std::getenv("ORVANA_TEST_BINARY_DIR");
    ASSERT_NE(binaryDir, nullptr);
    const juce::File folder = juce::File(binaryDir).getChildFile("artefacts").getChildFile("artwork");
    ASSERT_TRUE(folder.createDirectory());
    const artwork::BitmapLoader load = [](int id) { return built(id); };

    auto save = [&](const juce::Image& image, const juce::String& name) {
        ASSERT_TRUE(image.isValid()) << name;
        const juce::MemoryBlock bytes = artwork::encodePng(image);
        ASSERT_TRUE(folder.getChildFile(name).replaceWithData(bytes.getData(), bytes.getSize())) << name;
    };
    save(artwork::contactSheet(load), "contact-sheet.png");
    for (int id : {1003, 1001, 1004, 2000, 99005}) {
        const juce::Image picture = artwork::snapshot(id, load);
        save(picture, "snapshot-" + juce::String(id) + ".png");
        EXPECT_EQ(picture.getBounds(), built(id).getBounds());
        // Widgets were laid over the background.
        int samples = 0, differences = 0;
        for (int y = 0; y < picture.getHeight(); y += 3) {
            for (int x = 0; x < picture.getWidth(); x += 3) {
                ++samples;
                differences += picture.getPixelAt(x, y) != built(id).getPixelAt(x, y) ? 1 : 0;
            }
        }
        EXPECT_GT(differences * 100, samples) << id;
    }
}
