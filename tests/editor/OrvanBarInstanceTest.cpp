// The toolbar over a real instance started through the entry path: the learn
// controls on the instance's own control map client, the host flag that
// decides what a hidden sound-map window becomes, and the browser contract the
// window is made for.

#include "InterfacesOnInstance.h"

#include <cstring>
#include <string>

#include "editor/OrvanBar.h"
#include "widgets/BitmapManager.h"

namespace {

using orvana::test::FakeHost;

// Host callback that answers the vendor query from a static string and passes other opcodes on to
// FakeHost. The string is static because the callback is a plain function with no object to read
// from.
struct VendorHost {
    static inline std::string vendor;

    static VstIntPtr callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
    {
        if (opcode == audioMasterGetVendorString) {
            // The extra byte copies the terminating NUL, so the name must fit the caller's buffer
            // with one byte to spare for it.
            std::memcpy(ptr, vendor.c_str(), vendor.size() + 1);
            return 1;
        }
        return FakeHost::callback(effect, opcode, index, value, ptr, opt);
    }
};

class ToolbarOnInstance : public panel_test::InterfacesOnInstance<> {
protected:
    void SetUp() override
    {
        InterfacesOnInstance::SetUp();
        BitmapManager::regist();
        VendorHost::vendor = "Some Host Maker";
    }
    void TearDown() override
    {
        // The bar goes first: it was built on the pointers of adapter and gui and on a bitmap from
        // BitmapManager, which the next two steps give up.
        if (bar != nullptr)
            frame.removeView(bar, true);
        releaseInterfaces();
        BitmapManager::unregist();
        InterfacesOnInstance::TearDown();
    }
    Orvana* start() { return startUnder(&VendorHost::callback); }
    void openBar()
    {
        bar = new OrvanBar(CRect(0, 0, 1008, OrvanBar::kHeight), &frame, BitmapManager::getBitmap(1003), adapter.get(),
                           gui.get());
        frame.addView(bar);
    }

    CFrame frame{CRect(0, 0, 1008, 608), nullptr, nullptr};
    OrvanBar* bar = nullptr;
};

TEST_F(ToolbarOnInstance, TheLearnControlsFollowTheSoundMapButtonAndDriveTheInstancesClient)
{
    Orvana* o = start();
    o->getControlMapClient().create("Keys");
    openBar();

    // The learn controls are found by position, since they follow the sound-map button directly:
    // menu at +1, button at +2, and the import button pushed to +3.
    long soundMap = -1;
    for (long i = 0; i < bar->getNbViews(); ++i)
        if (auto* control = dynamic_cast<CControl*>(bar->getView(i)); control != nullptr && control->getTag() == 2144)
            soundMap = i;
    ASSERT_GE(soundMap, 0);
    auto* menu = dynamic_cast<CControl*>(bar->getView(soundMap + 1));
    auto* button = dynamic_cast<CControl*>(bar->getView(soundMap + 2));
    auto* import = dynamic_cast<CControl*>(bar->getView(soundMap + 3));
    ASSERT_TRUE(menu != nullptr && button != nullptr && import != nullptr);
    EXPECT_EQ(menu->getTag(), 99001);
    EXPECT_EQ(menu->getViewSize(), CRect(902, 0, 914, 24));
    EXPECT_EQ(button->getTag(), 99000);
    EXPECT_EQ(button->getViewSize(), CRect(868, 0, 902, 24));
    EXPECT_EQ(import->getTag(), 5012);
    EXPECT_EQ(menu->getListener(), bar);

    EXPECT_FALSE(o->isLearningControl());
    // x = 880 falls in the learn button's 868 to 902, left of the menu's 902 to 914, so the press
    // does not reach the menu itself.
    frame.injectMouseDown(880, 10, kLButton);
    frame.injectMouseUp(880, 10, kLButton);
    EXPECT_TRUE(o->isLearningControl()) << "the toolbar hands its learn button to the learn menu";
    EXPECT_EQ(button->getValue(), 1.0f);
}

TEST_F(ToolbarOnInstance, OnlyTheMakersOwnStandaloneHostCountsAsStandalone)
{
    struct Case {
        const char* vendor;
        bool standalone;
    } cases[] = {{"MorvaneStandalone", true}, {"MorvaneAudioUnit", false}, {"Some Host Maker", false}};
    for (const Case& c : cases) {
        // Set before start(), so that a vendor query made during start-up already gets this case's
        // name.
        VendorHost::vendor = c.vendor;
        Orvana* o = start();
        EXPECT_EQ(adapter->isHostOwnStandalone(), c.standalone) << c.vendor;
        EXPECT_EQ(adapter->getSoundMapSupport(), static_cast<ISoundMapSupport*>(o)) << "for the sound-map window";
    }
}

}  // namespace
