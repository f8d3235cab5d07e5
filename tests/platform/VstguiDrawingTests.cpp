// Drawing through the VSTGUI stand-in: exact pixels on the JUCE back end, one
// log line per call on the recording one, and the bitmap lookup by resource id.

#include "VstguiTestKit.h"

#include <algorithm>
#include <string>

using namespace vstgui_test;

namespace {

// A 40 x 60 strip of two 30-row frames: the first plain red, the second a
// pattern in which every pixel differs from its neighbours.
juce::Colour stripPixel(int x, int y)
{
    if (y < 30)
        return rgb(255, 0, 0);
    return rgb(x * 6, (y - 30) * 8, 100 + x + y);
}

class BitmapDrawing : public ::testing::Test {
protected:
    void SetUp() override { artwork.add(300, makeImage(40, 60, stripPixel)); }

    ArtworkFolder artwork;
    CDrawLog log;
    juce::Image canvas = blackCanvas(60, 40);
    CDrawContext context{canvas, &log};
};

TEST_F(BitmapDrawing, AFrameOfAStripIsDrawnFromItsSourceOffsetAndLogged)
{
    CBitmap strip(300);
    ASSERT_TRUE(strip.isLoaded());
    EXPECT_EQ(strip.getWidth(), 40);
    EXPECT_EQ(strip.getHeight(), 60);
    EXPECT_EQ(strip.getResourceId(), 300);

    strip.draw(&context, CRect(0, 0, 40, 30), CPoint(0, 30));

    EXPECT_EQ(log, CDrawLog({"bitmap 300 opaque dst(0,0,40,30) src(0,30)"}));
    juce::Image expected = blackCanvas(60, 40);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            expected.setPixelAt(x, y, stripPixel(x, y + 30));
    EXPECT_EQ(firstDifference(canvas, expected), "");
}

TEST_F(BitmapDrawing, ASourcePastTheBottomDrawsOnlyTheRowsThatExist)
{
    CBitmap strip(300);
    // Twenty rows past the end of the 60-row image: rows 50..59 exist.
    strip.drawTransparent(&context, CRect(0, 0, 40, 30), CPoint(0, 50));
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(pixel(canvas, 5, y), pixel(makeImage(40, 60, stripPixel), 5, y + 50)) << "row " << y;
    for (int y = 10; y < 40; ++y)
        EXPECT_EQ(pixel(canvas, 5, y), "(0,0,0,255)") << "row " << y;
    // And a source left of and above the image moves the drawn part along.
    juce::Image other = blackCanvas(60, 40);
    CDrawContext second(other);
    strip.draw(&second, CRect(10, 10, 20, 20), CPoint(-5, -5));
    EXPECT_EQ(pixel(other, 14, 14), "(0,0,0,255)");
    EXPECT_EQ(pixel(other, 15, 15), pixel(makeImage(40, 60, stripPixel), 0, 0));
}

TEST_F(BitmapDrawing, DrawTransparentSkipsExactlyTheKeyColourAndHonoursAlpha)
{
    // Columns: key magenta, magenta one blue step off, half-transparent white, fully transparent.
    // Built in memory: a PNG round trip would round the half-transparent pixel.
    const juce::Image image = makeImage(4, 1, [](int x, int) {
        switch (x) {
        case 0:
            return rgb(255, 0, 255);
        case 1:
            return rgb(255, 0, 254);
        case 2:
            return juce::Colours::white.withAlpha(static_cast<juce::uint8>(128));
        default:
            return juce::Colours::transparentBlack;
        }
    });
    CBitmap keyed(image, 301);
    keyed.setTransparentColor(CColor{255, 0, 255, 0});  // the widgets' key has alpha 0: RGB alone counts
    keyed.drawTransparent(&context, CRect(0, 0, 4, 1));
    EXPECT_EQ(pixel(canvas, 0, 0), "(0,0,0,255)");
    EXPECT_EQ(pixel(canvas, 1, 0), "(255,0,254,255)");
    EXPECT_NEAR(canvas.getPixelAt(2, 0).getGreen(), 128, 1);  // half of white over black
    EXPECT_EQ(pixel(canvas, 3, 0), "(0,0,0,255)");

    // draw ignores the key; without a key drawTransparent is alpha only.
    keyed.draw(&context, CRect(0, 1, 4, 2));
    EXPECT_EQ(pixel(canvas, 0, 1), "(255,0,255,255)");
    CBitmap plain(image, 301);
    plain.drawTransparent(&context, CRect(0, 2, 4, 3));
    EXPECT_EQ(pixel(canvas, 0, 2), "(255,0,255,255)");
    EXPECT_EQ(pixel(canvas, 3, 2), "(0,0,0,255)");
    EXPECT_EQ(log.front(), "bitmap 301 transparent dst(0,0,4,1) src(0,0)");
}

TEST_F(BitmapDrawing, AlphaBlendScalesTheImageFromNothingToOpaque)
{
    artwork.add(302, makeImage(1, 1, [](int, int) { return juce::Colours::white; }));
    CBitmap white(302);
    const struct {
        unsigned char alpha;
        const char* result;
    } cases[] = {{0, "(0,0,0,255)"}, {128, "(128,128,128,255)"}, {255, "(255,255,255,255)"}};
    for (const auto& c : cases) {
        juce::Image target = blackCanvas(1, 1);
        CDrawContext ctx(target);
        white.drawAlphaBlend(&ctx, CRect(0, 0, 1, 1), CPoint(0, 0), c.alpha);
        EXPECT_EQ(pixel(target, 0, 0), c.result) << "alpha " << int(c.alpha);
    }
    white.drawAlphaBlend(&context, CRect(0, 0, 1, 1), CPoint(0, 0), 128);
    EXPECT_EQ(log.back(), "bitmap 302 alpha 128 dst(0,0,1,1) src(0,0)");
}

TEST_F(BitmapDrawing, AMissingOrUndecodableResourceIsAnEmptyBitmapThatDrawsNothing)
{
    artwork.addBytes("bmp00303.png", "this is not a picture");
    artwork.addBytes("bmp00304.bmp", "BM not decodable here");
    // A broken PNG with a good JPEG behind it: the lookup goes on in extension order.
    artwork.addBytes("bmp00305.png", "broken");
    artwork.add(305, makeImage(3, 2, [](int, int) { return juce::Colours::white; }), "jpg");

    // The first picture missing from a folder is told once; the rest of that folder's are not.
    struct Captured : juce::Logger {
        juce::StringArray lines;
        void logMessage(const juce::String& message) override { lines.add(message); }
    } logger;
    juce::Logger::setCurrentLogger(&logger);
    const struct {
        int id;
        bool loaded;
    } cases[] = {{42, false}, {303, false}, {304, false}, {305, true}};
    for (const auto& c : cases) {
        CBitmap bitmap(c.id);
        EXPECT_EQ(bitmap.isLoaded(), c.loaded) << c.id;
        EXPECT_EQ(bitmap.getWidth(), c.loaded ? 3 : 0) << c.id;
        EXPECT_EQ(bitmap.getHeight(), c.loaded ? 2 : 0) << c.id;
    }
    juce::Logger::setCurrentLogger(nullptr);
    ASSERT_EQ(logger.lines.size(), 1);
    EXPECT_TRUE(logger.lines[0].contains("bmp00042")) << logger.lines[0];
    EXPECT_TRUE(logger.lines[0].contains(CBitmap::getResourceFolder().getFullPathName())) << logger.lines[0];

    CBitmap missing(42);
    missing.setTransparentColor(kMagentaCColor);
    missing.draw(&context, CRect(0, 0, 60, 40));
    missing.drawTransparent(&context, CRect(0, 0, 60, 40), CPoint(0, 30));
    missing.drawAlphaBlend(&context, CRect(0, 0, 60, 40));
    EXPECT_EQ(firstDifference(canvas, blackCanvas(60, 40)), "");
    EXPECT_EQ(log, CDrawLog({"bitmap 42 opaque dst(0,0,60,40) src(0,0) missing",
                             "bitmap 42 transparent dst(0,0,60,40) src(0,30) missing",
                             "bitmap 42 alpha 128 dst(0,0,60,40) src(0,0) missing"}));
}

TEST_F(BitmapDrawing, ClipsAndOffsetsLimitAndMoveBitmapDraws)
{
    CBitmap strip(300);
    context.setClipRect(CRect(10, 5, 20, 15));
    strip.draw(&context, CRect(0, 0, 40, 30));
    EXPECT_EQ(pixel(canvas, 9, 10), "(0,0,0,255)");
    EXPECT_EQ(pixel(canvas, 10, 5), "(255,0,0,255)");
    EXPECT_EQ(pixel(canvas, 19, 14), "(255,0,0,255)");
    EXPECT_EQ(pixel(canvas, 20, 14), "(0,0,0,255)");
    EXPECT_EQ(pixel(canvas, 19, 15), "(0,0,0,255)");
    CRect clip;
    EXPECT_EQ(context.getClipRect(clip), CRect(10, 5, 20, 15));

    // With an offset the clip and the drawing move together; the log keeps the caller's numbers.
    context.resetClipRect();
    context.setOffset(CPoint(50, 0));
    strip.draw(&context, CRect(0, 0, 10, 10), CPoint(0, 30));
    EXPECT_EQ(pixel(canvas, 50, 0), pixel(makeImage(40, 60, stripPixel), 0, 30));
    EXPECT_EQ(log.back(), "bitmap 300 opaque dst(0,0,10,10) src(0,30)");
}

TEST(DrawContext, RectanglesIncludeTheirRightAndBottomLinesAndAlphaZeroDrawsNothing)
{
    const struct {
        CDrawStyle style;
        const char* name;
    } styles[] = {{kDrawFilled, "filled"}, {kDrawStroked, "stroked"}, {kDrawFilledAndStroked, "filled+stroked"}};
    for (const auto& s : styles) {
        CDrawLog log;
        juce::Image canvas = blackCanvas(200, 40);
        CDrawContext context(canvas, &log);
        context.setFillColor(CColor{224, 208, 160, 255});
        context.setFrameColor(kWhiteCColor);
        context.drawRect(CRect(0, 0, 191, 29), s.style);
        // The box is 192 x 30: pixels 0..191 and 0..29.
        const bool filled = s.style != kDrawStroked;
        const char* edge = s.style == kDrawFilled ? "(224,208,160,255)" : "(255,255,255,255)";
        EXPECT_EQ(pixel(canvas, 191, 29), edge) << s.name;
        EXPECT_EQ(pixel(canvas, 0, 0), edge) << s.name;
        EXPECT_EQ(pixel(canvas, 192, 29), "(0,0,0,255)") << s.name;
        EXPECT_EQ(pixel(canvas, 191, 30), "(0,0,0,255)") << s.name;
        EXPECT_EQ(pixel(canvas, 100, 15), filled ? "(224,208,160,255)" : "(0,0,0,255)") << s.name;
        EXPECT_EQ(log, CDrawLog({std::string("rect (0,0,191,29) ") + s.name +
                                 " fill(224,208,160,255) frame(255,255,255,255)"}));
    }

    juce::Image canvas = blackCanvas(20, 20);
    CDrawContext context(canvas);
    context.setFillColor(CColor{255, 255, 255, 0});
    context.setFrameColor(CColor{255, 0, 0, 0});
    context.setFontColor(CColor{255, 255, 255, 0});
    context.drawRect(CRect(0, 0, 19, 19), kDrawFilledAndStroked);
    context.moveTo(CPoint(0, 0));
    context.lineTo(CPoint(19, 19));
    context.drawString("text", CRect(0, 0, 20, 20), true);
    EXPECT_EQ(firstDifference(canvas, blackCanvas(20, 20)), "");
}

TEST(DrawContext, LinesIncludeBothEndsAndTheClipCutsEveryKindOfDrawing)
{
    CDrawLog log;
    juce::Image canvas = blackCanvas(12, 12);
    CDrawContext context(canvas, &log);
    context.setFrameColor(kWhiteCColor);
    // The close box's cross.
    context.moveTo(CPoint(0, 0));
    context.lineTo(CPoint(11, 11));
    context.moveTo(CPoint(11, 0));
    context.lineTo(CPoint(0, 11));
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(pixel(canvas, i, i), "(255,255,255,255)") << i;
        EXPECT_EQ(pixel(canvas, 11 - i, i), "(255,255,255,255)") << i;
    }
    EXPECT_EQ(pixel(canvas, 1, 0), "(0,0,0,255)");
    EXPECT_EQ(context.getPenPosition(), CPoint(0, 11));
    EXPECT_EQ(log[1], "line (11,0)-(0,11) frame(255,255,255,255)");

    juce::Image clipped = blackCanvas(12, 12);
    CDrawContext second(clipped);
    second.setClipRect(CRect(2, 2, 6, 6));
    second.setFillColor(kWhiteCColor);
    second.drawRect(CRect(0, 0, 11, 11), kDrawFilled);
    second.drawString("WWWW", CRect(0, 0, 12, 12), true);
    second.moveTo(CPoint(0, 8));
    second.lineTo(CPoint(11, 8));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
            if (!inside) {
                EXPECT_EQ(pixel(clipped, x, y), "(0,0,0,255)") << x << "," << y;
            }
        }
    EXPECT_EQ(pixel(clipped, 2, 2), "(255,255,255,255)");
}

TEST(DrawContext, TextIsDrawnInsideItsRectangleInTheFontColourAndLoggedWithItsFont)
{
    CDrawLog log;
    juce::Image canvas = blackCanvas(100, 30);
    CDrawContext context(canvas, &log);
    context.setFont(kNormalFontSmall, 12, kBoldFace);
    context.setFontColor(kWhiteCColor);
    context.drawString("Learning...", CRect(10, 5, 90, 25), false, kCenterText);
    EXPECT_EQ(log,
              CDrawLog({"text \"Learning...\" (10,5,90,25) center font(DejaVu Sans,12,bold) colour(255,255,255,255)"}));

    int lit = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x) {
            const bool inside = x >= 10 && x < 90 && y >= 5 && y < 25;
            if (canvas.getPixelAt(x, y).getBrightness() > 0.5f) {
                ++lit;
                EXPECT_TRUE(inside) << x << "," << y;
            }
        }
    EXPECT_GT(lit, 30);
    EXPECT_GT(context.getStringWidth("Learning..."), context.getStringWidth("Learn"));

    // Opaque text first fills its box; a name that is not UTF-8 is drawn as Latin-1.
    context.setFillColor(kBlueCColor);
    context.drawString("Caf\xe9", CRect(0, 0, 5, 5), true, kLeftText);
    EXPECT_EQ(pixel(canvas, 0, 0), "(0,0,255,255)");
    EXPECT_EQ(log.back(), "text \"Caf\xc3\xa9\" (0,0,5,5) left font(DejaVu Sans,12,bold) colour(255,255,255,255) "
                          "opaque fill(0,0,255,255)");
}

// The ink of the text drawn in white on black, as (left, top, right, bottom)
// of the pixels at least half lit; all -1 when none is.
struct Ink {
    int left = -1, top = -1, right = -1, bottom = -1;
    int height() const { return top < 0 ? 0 : bottom - top + 1; }
    int width() const { return left < 0 ? 0 : right - left + 1; }
};
Ink inkOf(const juce::Image& canvas)
{
    Ink ink;
    for (int y = 0; y < canvas.getHeight(); ++y)
        for (int x = 0; x < canvas.getWidth(); ++x)
            if (canvas.getPixelAt(x, y).getBrightness() >= 0.5f) {
                ink.left = ink.left < 0 ? x : std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = ink.top < 0 ? y : ink.top;
                ink.bottom = y;
            }
    return ink;
}

// A VSTGUI font size is the em, as the Mac's and Windows' text calls take it:
// a capital of DejaVu Sans stands 1493/2048 of the em high, a digit as much.
// (JUCE's own height is the line, 1.164 em: taken as the size, every text
// came out 14 % small, a capital of size 40 only 25 rows high.)
TEST(DrawContext, AFontSizeIsTheEmSoACapitalStandsItsFacesCapHeight)
{
    const struct {
        const char* text;
        long size;
        long style;
    } cases[] = {{"H", 40, kNormalFace}, {"H", 40, kBoldFace},   {"E", 24, kNormalFace},
                 {"8", 12, kNormalFace}, {"1", 12, kNormalFace}, {"Z", 10, kNormalFace}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.size));
        juce::Image canvas = blackCanvas(80, 80);
        CDrawContext context(canvas);
        context.setFont(kNormalFont, c.size, c.style);
        context.setFontColor(kWhiteCColor);
        context.drawString(c.text, CRect(0, 0, 80, 80), false, kCenterText);
        const double capHeight = 1493.0 / 2048.0 * static_cast<double>(c.size);
        EXPECT_NEAR(inkOf(canvas).height(), capHeight, 1.0);
    }
}

// A text wider than its box is narrowed to fit it (down to 70 %), keeping its
// height; one that fits is drawn at its own width.
TEST(DrawContext, ATextWiderThanItsBoxIsNarrowedToFitAtItsFullHeight)
{
    juce::Image wide = blackCanvas(80, 20);
    CDrawContext free(wide);
    free.setFont(kNormalFont, 10);
    free.drawString("Ch 16", CRect(0, 0, 80, 20), false, kCenterText);
    const Ink natural = inkOf(wide);
    ASSERT_GT(natural.width(), 25);

    juce::Image narrow = blackCanvas(80, 20);
    CDrawContext boxed(narrow);
    boxed.setFont(kNormalFont, 10);
    boxed.drawString("Ch 16", CRect(30, 0, 53, 20), false, kCenterText);
    const Ink fitted = inkOf(narrow);
    EXPECT_GE(fitted.left, 30);
    EXPECT_LT(fitted.right, 53);
    EXPECT_GT(fitted.width(), 18) << "all five characters, narrowed";
    EXPECT_EQ(fitted.height(), natural.height());
}

TEST(Offscreen, CopyFromTakesItsSourceOffsetAndARecordingFrameHandsOutRecordingBuffers)
{
    CDrawLog log;
    CFrame frame(CRect(0, 0, 50, 50), nullptr, nullptr);
    frame.setDrawLog(&log);
    COffscreenContext buffer(&frame, 20, 30, kBlackCColor);
    EXPECT_TRUE(buffer.isRecording());
    buffer.setFillColor(kWhiteCColor);
    buffer.drawRect(CRect(0, 10, 19, 19), kDrawFilled);  // white rows 10..19

    juce::Image screen = makeImage(20, 20, [](int, int) { return juce::Colours::red; });
    CDrawContext screenContext(screen);
    buffer.copyFrom(&screenContext, CRect(0, 5, 20, 15), CPoint(0, 10));
    EXPECT_EQ(pixel(screen, 0, 4), "(255,0,0,255)");
    EXPECT_EQ(pixel(screen, 0, 5), "(255,255,255,255)");
    EXPECT_EQ(pixel(screen, 19, 14), "(255,255,255,255)");
    EXPECT_EQ(pixel(screen, 0, 15), "(255,0,0,255)");
    EXPECT_EQ(log, CDrawLog({"offscreen 20x30 background(0,0,0,255)",
                             "rect (0,10,19,19) filled fill(255,255,255,255) frame(0,0,0,255)",
                             "copy dst(0,5,20,15) src(0,10)"}));

    COffscreenContext plain(nullptr, 4, 4, kRedCColor);
    EXPECT_FALSE(plain.isRecording());
    EXPECT_EQ(pixel(plain.getImage(), 3, 3), "(255,0,0,255)");
}

TEST(Geometry, RectangleOperations)
{
    CRect r(30, 40, 10, 20);
    EXPECT_EQ(r.normalize(), CRect(10, 20, 30, 40));
    EXPECT_EQ(r.width(), 20);
    EXPECT_EQ(CRect(0, 0, 10, 10).offset(5, -5), CRect(5, -5, 15, 5));
    EXPECT_EQ(CRect(5, 5, 15, 25).moveTo(0, 0), CRect(0, 0, 10, 20));
    EXPECT_TRUE(CRect(0, 0, 0, 10).isEmpty());
    EXPECT_TRUE(CRect(-1, -1, -1, -1).isEmpty());
    EXPECT_TRUE(CRect(0, 0, 10, 10).pointInside(CPoint(0, 9)));
    EXPECT_FALSE(CRect(0, 0, 10, 10).pointInside(CPoint(10, 0)));
    EXPECT_EQ(CRect(0, 0, 10, 10).bound(CRect(5, 5, 30, 8)), CRect(5, 5, 10, 8));
    EXPECT_TRUE(CRect(0, 0, 10, 10).bound(CRect(20, 20, 30, 30)).isEmpty());

    const struct {
        CRect a, b, united;
    } unions[] = {
        {{-1, -1, -1, -1}, {10, 10, 20, 20}, {10, 10, 20, 20}},
        {{10, 10, 20, 20}, {-1, -1, -1, -1}, {10, 10, 20, 20}},
        {{0, 0, 10, 10}, {5, 5, 30, 8}, {0, 0, 30, 10}},
    };
    for (const auto& u : unions) {
        CRect a = u.a;
        EXPECT_EQ(a.unite(u.b), u.united) << toString(u.a) << " + " << toString(u.b);
    }
    EXPECT_EQ(kGreyCColor, (CColor{127, 127, 127, 255}));
    EXPECT_EQ(kBlackCColor.alpha, 255);
    EXPECT_TRUE((CColor{255, 0, 255, 0}).sameRgb(kMagentaCColor));
}

}  // namespace
