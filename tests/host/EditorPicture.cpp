// orvana_editor_picture <plugin.so> <out.png>
// Opens the plug-in's editor in the test host, idles it until the window shows
// the multi page's artwork and two captures in a row agree, and writes the
// window as a PNG file (the README's picture: scripts/editor-picture.sh).

#include "host/HostScreen.h"
#include "host/TestHost.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using orvana::test::Capture;
using orvana::test::HostScreen;
using orvana::test::TestHost;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <plugin.so> <out.png>\n", argv[0]);
        return 2;
    }
    const std::string plugin = argv[1];
    const Capture background = Capture::readPng(plugin.substr(0, plugin.rfind('/') + 1) + "bmp01003.png");
    if (background.empty()) {
        std::fprintf(stderr, "no bmp01003.png beside %s\n", plugin.c_str());
        return 1;
    }
    TestHost host;
    HostScreen screen;
    if (!host.load(plugin)) {
        std::fprintf(stderr, "%s\n", host.error().c_str());
        return 1;
    }
    host.start();
    if (!screen.connected() || !host.openEditor()) {
        std::fprintf(stderr, "cannot open the editor (no display?)\n");
        return 1;
    }
    host.effect()->setParameter(host.effect(), 2088, 0.0f);  // modulation flap closed
    host.effect()->setParameter(host.effect(), 2089, 0.0f);  // multi mode

    // Shown: most of the window below the toolbar is the background's, and
    // nothing changed since the last capture.
    auto backgroundShare = [&](const Capture& shot) {
        long same = 0, all = 0;
        for (int y = 21; y < shot.height && y < background.height; ++y)
            for (int x = 0; x < shot.width && x < background.width; ++x, ++all)
                same += shot.at(x, y) == background.at(x, y);
        return all == 0 ? 0.0 : double(same) / double(all);
    };
    Capture previous, shot;
    for (int i = 0; i < 1000; ++i) {
        host.idleEditor();
        shot = screen.capture(host.editorWindow());
        if (!shot.empty() && backgroundShare(shot) > 0.5 && shot.pixels == previous.pixels)
            break;
        previous = shot;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    host.closeEditor();
    if (shot.empty() || !shot.writePng(argv[2])) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%s: %d x %d\n", argv[2], shot.width, shot.height);
    return 0;
}
