#pragma once
// What the MIDI tests through the binary interface share: a small preset
// library whose presets differ in level, a controller configuration, and a
// render in the host's blocks with each event sent in its block, paced at
// real time when the preset loader's thread takes part.

#include "host/TestHost.h"
#include "platform/VstAbi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvana::test::midirig {

constexpr int kRate = 44100;

inline void write(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Two banks of four presets that differ only in their general level (preset
// k of bank i: 0.2 + 0.1 (4 i + k)); extraKeys go into every preset. The
// parts tune at 0, so that two instances fed alike render alike.
inline void writeLibrary(const std::string& dataFolder, const std::string& extraKeys = "")
{
    namespace fs = std::filesystem;
    for (int i = 0; i < 2; ++i) {
        const fs::path bank = fs::path(dataFolder) / "save" / ("P" + std::to_string(i));
        write(bank / "NomPreset", i == 0 ? "Songs" : "Pads");
        write(bank / "B0" / "NomBanque", "Keys");
        for (int k = 0; k < 4; ++k) {
            const fs::path preset = bank / "B0" / ("I" + std::to_string(k));
            write(preset / "NomInstrument", "Tone" + std::to_string(k));
            write(preset / "Parametres", "VOLUME " + std::to_string(0.2 + 0.1 * (4 * i + k)) + "\n" + extraKeys);
        }
    }
    std::string tunes;
    for (int part = 1; part <= 8; ++part)
        tunes += "detune" + std::to_string(part) + ":0\n";
    write(fs::path(dataFolder) / "ORVANA2.prefs", tunes);
}

// The default controller configuration of the control folder ("Live", id
// 3): each controller (cc, parameter) drives its parameter over its whole range.
inline void writeDefaultMapping(const std::string& dataFolder, const std::vector<std::pair<int, int>>& controls)
{
    const std::filesystem::path folder = std::filesystem::path(dataFolder) / "control";
    std::string entries;
    for (const auto& [cc, parameter] : controls)
        entries += "<control type=\"cc\" id=\"" + std::to_string(cc) + "\"><entry param=\"" +
                   std::to_string(parameter) + "\" min=\"0\" max=\"1\"/></control>";
    write(folder / "Live.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map name=\"Live\" id=\"3\"><map name=\"map\">" + entries +
              "</map></map>\n");
    write(folder / "configurations.props", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<PROPERTIES><VALUE name=\"default\" val=\"Live\"/></PROPERTIES>\n");
}

// An instance of the module at path, started, in blocks of block frames,
// with the process level answered as given; a few blocks rendered.
inline std::unique_ptr<TestHost> openInstance(const std::string& path, int block,
                                              VstIntPtr processLevel = kVstProcessLevelRealtime)
{
    HostSettings settings;
    settings.blockSize = block;
    settings.answers[audioMasterGetCurrentProcessLevel] = processLevel;
    auto host = std::make_unique<TestHost>(settings);
    if (!host->load(path)) {
        ADD_FAILURE() << host->error();
        return nullptr;
    }
    host->start();
    host->render(8 * block);
    return host;
}

inline TimedMidi message(int frame, int status, int data1, int data2)
{
    return TimedMidi{frame, static_cast<unsigned char>(status), static_cast<unsigned char>(data1),
                     static_cast<unsigned char>(data2)};
}

// RMS of the samples from begin for frames (cut at the end).
inline double levelOf(const std::vector<float>& samples, std::size_t begin, std::size_t frames)
{
    return TestHost::rms(samples, begin, std::min(samples.size(), begin + frames));
}

// Renders frames in the host's blocks, each block sent its events; paced at
// real time when asked. The left output, all frames.
inline std::vector<float> play(TestHost& host, int frames, const std::vector<TimedMidi>& events, bool paced)
{
    std::vector<float> left;
    const int block = host.settings().blockSize;
    const auto start = std::chrono::steady_clock::now();
    for (int at = 0; at < frames; at += block) {
        std::vector<TimedMidi> due;
        for (const TimedMidi& e : events)
            if (e.frame >= at && e.frame < at + block)
                due.push_back(TimedMidi{e.frame - at, e.status, e.data1, e.data2});
        host.sendMidi(due);
        host.processBlock(block);
        left.insert(left.end(), host.blockOutputs()[0].begin(), host.blockOutputs()[0].end());
        if (paced)
            std::this_thread::sleep_until(
                start + std::chrono::microseconds(static_cast<long long>(at + block) * 1000000 / kRate));
    }
    return left;
}

}  // namespace orvana::test::midirig
