#pragma once
// What the tests that drive the stereo deliverable's editor on the display
// share: a started host on orvana2.so with HOME on a temporary folder, idling
// until something shows, the artwork beside the module and pixel comparison.

#include "host/HostScreen.h"
#include "host/PluginModules.h"
#include "host/TestHost.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace orvana::test {

struct Area {
    int left, top, right, bottom;
    bool holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Each of red, green and blue within tolerance.
inline bool channelsWithin(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift : {0, 8, 16}) {
        const int ca = static_cast<int>((a >> shift) & 0xFF);
        const int cb = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > tolerance)
            return false;
    }
    return true;
}

// The part of a capture inside area; empty when the capture doesn't reach it.
inline Capture crop(const Capture& shot, const Area& area)
{
    Capture part;
    if (shot.width < area.right || shot.height < area.bottom)
        return part;
    part.width = area.right - area.left;
    part.height = area.bottom - area.top;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            part.pixels.push_back(shot.at(x, y));
    return part;
}

// Calls effEditIdle every 20 ms from its own thread while it exists, as a host
// that idles its editors from a thread of their own does.
class IdleThread {
public:
    explicit IdleThread(TestHost& host) : host(host), thread([this] { run(); }) {}
    ~IdleThread()
    {
        stopping = true;
        thread.join();
    }
    long idles() const { return count.load(); }

private:
    void run()
    {
        while (!stopping) {
            host.idleEditor();
            ++count;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    TestHost& host;
    std::atomic<bool> stopping{false};
    std::atomic<long> count{0};
    std::thread thread;
};

class HostedEditorTest : public ::testing::Test {
protected:
    explicit HostedEditorTest(const HostSettings& settings) : host(settings) {}

    // Skips without a display or without the deliverable; else loads and starts it.
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (scripts/test.sh starts one)";
        path = pluginModulePath("orvana2.so");
        if (path.empty())
            GTEST_SKIP() << "orvana2.so is not part of this build";
        ASSERT_TRUE(screen.connected());
        ASSERT_TRUE(host.load(path)) << host.error();
        host.start();
    }

    Capture artwork(int id) const
    {
        char name[32];
        std::snprintf(name, sizeof(name), "/bmp%05d.png", id);
        return Capture::readPng(path.substr(0, path.rfind('/')) + name);
    }
    void setParameter(VstInt32 id, float value) { host.effect()->setParameter(host.effect(), id, value); }
    float getParameter(VstInt32 id) { return host.effect()->getParameter(host.effect(), id); }
    // Idles 20 ms apart until done holds; false after about ten seconds (the
    // X server answers slowly while the whole suite runs).
    bool idleUntil(const std::function<bool()>& done, int idles = 500)
    {
        for (int i = 0; i < idles; ++i) {
            host.idleEditor();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    Capture shot() { return screen.capture(host.editorWindow()); }

    TempHome home;
    std::string path;
    HostScreen screen;
    TestHost host;
};

}  // namespace orvana::test
