// The shared bitmap cache: one object per id for every caller, the first
// getter decides the key colour, and the last editor to leave releases it all.

#include "platform/VstguiTestKit.h"
#include "widgets/BitmapManager.h"
#include "widgets/WidgetHelpers.h"

#include <gtest/gtest.h>

namespace {

using vstgui_test::ArtworkFolder;
using vstgui_test::makeImage;
using vstgui_test::rgb;

// Runs the static cache behind BitmapManager against three generated magenta images. SetUp
// publishes the images and registers one editor, so a test starts at a register count of one and
// fills the cache through the getters. TearDown unregisters until the count is zero, so a test may
// leave extra editors registered and the next one still meets an empty cache.
class BitmapCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int id : {1001, 1002, 1003})
            artwork.add(id, makeImage(4, 6, [](int, int) { return rgb(255, 0, 255); }));
        BitmapManager::regist();
    }
    void TearDown() override
    {
        while (BitmapManager::registerCount() > 0)
            BitmapManager::unregist();
        ASSERT_EQ(BitmapManager::cachedCount(), 0u);
    }

    // A fixture member, so it is destroyed after TearDown has emptied the cache that was filled
    // from it.
    ArtworkFolder artwork;
};

TEST_F(BitmapCache, TheFirstGetterOfAnIdDecidesWhetherItIsKeyed)
{
    CBitmap* plainFirst = BitmapManager::getBitmap(1001);
    EXPECT_EQ(BitmapManager::getTransparentBitmap(1001), plainFirst);
    EXPECT_FALSE(plainFirst->hasTransparentColor()) << "a later transparent request leaves it opaque";

    CBitmap* keyedFirst = BitmapManager::getTransparentBitmap(1002);
    EXPECT_EQ(BitmapManager::getBitmap(1002), keyedFirst);
    ASSERT_TRUE(keyedFirst->hasTransparentColor());
    EXPECT_EQ(keyedFirst->getTransparentColor(), (CColor{255, 0, 255, 0}));
    EXPECT_TRUE(keyedFirst->isLoaded());
    EXPECT_EQ(keyedFirst->getResourceId(), 1002);
}

TEST_F(BitmapCache, TheLastOfTwoEditorsReleasesEveryBitmapOnceAndANewEditorLoadsAgain)
{
    BitmapManager::regist();  // a second editor
    std::vector<CBitmap*> loaded;
    for (int id : {1003, 1001, 1002}) {
        loaded.push_back(BitmapManager::getBitmap(id));
        loaded.back()->remember();  // our own reference shows how many the cache dropped
    }

    BitmapManager::unregist();
    EXPECT_EQ(BitmapManager::cachedCount(), 3u) << "one editor left: everything stays";
    // One reference is the cache's own, the other comes from remember() above.
    for (CBitmap* bitmap : loaded)
        EXPECT_EQ(bitmap->getNbReference(), 2);

    BitmapManager::unregist();
    EXPECT_EQ(BitmapManager::cachedCount(), 0u);
    for (CBitmap* bitmap : loaded) {
        EXPECT_EQ(bitmap->getNbReference(), 1) << "released exactly once";
        // Gives back the last reference, so the bitmap must not be touched after this.
        bitmap->forget();
    }

    BitmapManager::regist();
    CBitmap* again = BitmapManager::getBitmap(1001);
    EXPECT_TRUE(again->isLoaded());
    EXPECT_EQ(again->getNbReference(), 1) << "a fresh load, not a survivor";
    EXPECT_EQ(BitmapManager::cachedCount(), 1u);
}

TEST_F(BitmapCache, AMissingResourceIsCachedAsABitmapThatDrawsNothing)
{
    CBitmap* missing = BitmapManager::getBitmap(4242);
    ASSERT_NE(missing, nullptr);
    // The same pointer for an id SetUp did not add: the failed load is itself kept, so callers can
    // use the result without a null check.
    EXPECT_EQ(BitmapManager::getBitmap(4242), missing);
    EXPECT_FALSE(missing->isLoaded());
    EXPECT_EQ(missing->getWidth(), 0);
}

}  // namespace
