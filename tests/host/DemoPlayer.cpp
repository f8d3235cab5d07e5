// orvana_demo <out-folder> <plugin.so>...
// Loads each plug-in through its entry point in the test host, plays a short
// phrase, prints what the plug-in reports and the level of every output, and
// writes the outputs as a WAV file (one channel per output) into out-folder.

#include "host/TestHost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using orvana::test::TestHost;
using orvana::test::TimedMidi;

namespace {

// Shifting the bytes out low first fixes the order in the file whatever the machine's own byte
// order is.
void put16(std::ofstream& out, std::uint16_t v)
{
    const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    out.write(b, 2);
}

void put32(std::ofstream& out, std::uint32_t v)
{
    const char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
    out.write(b, 4);
}

// 16-bit PCM, little-endian, channels interleaved.
bool writeWav(const std::filesystem::path& path, const std::vector<std::vector<float>>& channels, int rate)
{
    // Must come before the frame count, which reads channels[0].
    if (channels.empty())
        return false;
    std::ofstream out(path, std::ios::binary);
    if (!out)
        return false;
    // The first channel sets the length for all; the loop below indexes the others without a
    // check, so none may be shorter.
    const std::uint32_t frames = static_cast<std::uint32_t>(channels[0].size());
    const std::uint16_t count = static_cast<std::uint16_t>(channels.size());
    // Two bytes per sample: 132300 frames in 2 channels make 529200 bytes.
    const std::uint32_t dataBytes = frames * count * 2u;
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk and 8
    // for the data chunk's header give the 36.
    put32(out, 36u + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);
    put16(out, count);
    put32(out, static_cast<std::uint32_t>(rate));
    put32(out, static_cast<std::uint32_t>(rate) * count * 2u);
    put16(out, static_cast<std::uint16_t>(count * 2u));
    put16(out, 16);
    out.write("data", 4);
    put32(out, dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i)
        for (const auto& channel : channels) {
            // Without the clamp a sample beyond full scale would wrap in the 16-bit cast. Here 1.0
            // gives 32767, -1.0 gives -32767 and 0.5 rounds to 16384.
            const float s = std::clamp(channel[i], -1.0f, 1.0f);
            put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s * 32767.0f))));
        }
    return static_cast<bool>(out);
}

// Reads the top byte first, so 0x41424344 gives ABCD. An unprintable byte becomes a question mark,
// which keeps the text at four characters.
std::string fourCharCode(VstInt32 id)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((id >> shift) & 0xFF);
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return text;
}

// C major arpeggio, then a chord held and released: about three seconds at 44.1 kHz.
std::vector<TimedMidi> phrase(int rate)
{
    std::vector<TimedMidi> events;
    // A quarter of a second, 11025 frames at 44.1 kHz. Each arpeggio key is released before the
    // next starts: the first sounds from 17 to 11024, the second begins at 11042.
    const int step = rate / 4;
    const int keys[] = {60, 64, 67, 72};
    for (int i = 0; i < 4; ++i) {
        events.push_back(orvana::test::midiNoteOn(i * step + 17, keys[i], 100));
        events.push_back(orvana::test::midiNoteOff(i * step + step - 1, keys[i]));
    }
    for (int key : {48, 60, 64, 67})
        events.push_back(orvana::test::midiNoteOn(4 * step + 3, key, 90));
    // At 44.1 kHz the chord starts at 44103 and ends at 77175, which leaves 1.25 seconds of the
    // three-second render for the release.
    for (int key : {48, 60, 64, 67})
        events.push_back(orvana::test::midiNoteOff(4 * step + 6 * step / 2, key));
    return events;
}

// False when the plug-in does not load or no output is heard; a WAV file that cannot be written is
// only reported.
bool play(const std::string& path, const std::filesystem::path& outFolder)
{
    std::printf("== %s\n", path.c_str());
    TestHost host;
    if (!host.load(path)) {
        std::printf("   FAILED: %s\n", host.error().c_str());
        return false;
    }
    host.start();
    AEffect* e = host.effect();
    std::printf("   effect \"%s\", product \"%s\", vendor \"%s\", version %ld\n",
                host.getString(effGetEffectName).c_str(), host.getString(effGetProductString).c_str(),
                host.getString(effGetVendorString).c_str(), static_cast<long>(host.dispatch(effGetVendorVersion)));
    std::printf("   id '%s', %d inputs, %d outputs, %d parameters, %d programs, flags 0x%x\n",
                fourCharCode(e->uniqueID).c_str(), e->numInputs, e->numOutputs, e->numParams, e->numPrograms,
                static_cast<unsigned>(e->flags));

    const int rate = static_cast<int>(host.settings().sampleRate);
    const auto outputs = host.render(rate * 3, phrase(rate));
    std::string names;
    bool heard = false;
    for (std::size_t c = 0; c < outputs.size(); ++c) {
        VstPinProperties pin{};
        const bool named = host.dispatch(effGetOutputProperties, static_cast<VstInt32>(c), 0, &pin) != 0;
        // The plug-in fills this fixed-size label, so it is terminated here before printf reads it
        // as a string.
        pin.label[sizeof(pin.label) - 1] = 0;
        const double rms = TestHost::rms(outputs[c]);
        // One output above 1e-4, about -80 dB of full scale, is enough.
        heard = heard || rms > 1e-4;
        std::printf("   output %2zu %-16s RMS %.4f  peak %.4f\n", c, named ? pin.label : "", rms,
                    static_cast<double>(TestHost::peak(outputs[c])));
    }
    // Only the file name counts, so plug-ins of the same name from different folders write to the
    // same WAV file.
    const std::string stem = std::filesystem::path(path).stem().string();
    const auto wav = outFolder / (stem + ".wav");
    if (writeWav(wav, outputs, rate))
        std::printf("   wrote %s\n", wav.string().c_str());
    else
        std::printf("   could not write %s\n", wav.string().c_str());
    host.close();
    std::printf("   %s\n", heard ? "sound heard" : "SILENT");
    return heard;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <out-folder> <plugin.so>...\n", argv[0]);
        return 2;
    }
    // Plug-ins print to stderr; keep our lines in order with theirs.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::filesystem::path outFolder = argv[1];
    // Taking an error code keeps a failure here from throwing; it shows later, when the WAV file
    // cannot be opened.
    std::error_code ignored;
    std::filesystem::create_directories(outFolder, ignored);
    bool ok = true;
    // play stands left of the && so that the remaining plug-ins still run after one has failed.
    for (int i = 2; i < argc; ++i)
        ok = play(argv[i], outFolder) && ok;
    return ok ? 0 : 1;
}
