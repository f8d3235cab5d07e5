// The voice and modulation panels and the about window leave the GUI
// interface as they found it: no registration survives them, and notices
// sent after they are gone reach nothing (the sanitizer run checks the rest).

#include "PanelTestKit.h"

#include <functional>
#include <memory>

#include "editor/OrvanAboutWindow.h"
#include "editor/OrvanModulationPanel.h"
#include "editor/OrvanVoicePanel.h"

namespace {

using namespace panel_test;

class PanelLifetime : public PanelFixture {};

TEST_F(PanelLifetime, BuildingAndDeletingEachPanelLeavesNoRegistration)
{
    start();
    const struct {
        const char* name;
        std::function<std::unique_ptr<APanel>()> make;
        std::vector<int> ids;  // what the panel listened to
    } panels[] = {
        {"voice", [&] { return std::make_unique<OrvanVoicePanel>(adapter.get(), gui.get()); },
         {0, 2, 24, 47, 1008, 1017, 1004, 1013}},
        {"modulation", [&] { return std::make_unique<OrvanModulationPanel>(adapter.get(), gui.get()); },
         {2088, 1024, 1043, 52, 61}},
        {"about", [&] { return std::make_unique<OrvanAboutWindow>(adapter.get(), gui.get()); },
         {2108, 2107, 2097, 2105}},
    };
    ASSERT_EQ(gui->registrations(), 0u);
    for (const auto& p : panels) {
        for (int round = 0; round < 100; ++round) {
            auto panel = p.make();
            ASSERT_GT(gui->registrations(), 0u) << p.name;
        }
        EXPECT_EQ(gui->registrations(), 0u) << p.name;
        for (int id : p.ids)
            gui->setParameter(id, 1.0f);
    }
}

}  // namespace
