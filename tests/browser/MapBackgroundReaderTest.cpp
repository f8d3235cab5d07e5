// Reading the map's background picture back: the picture the map builder
// writes comes back pixel for pixel; anything else, damaged or oversized,
// gives no picture, without a crash and without a large allocation.

#include "browser/MapBackground.h"
#include "browser/MapBackgroundReader.h"
#include "support/OddFiles.h"
#include "support/TempHome.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

using orvana::test::TempHome;

namespace {

using Bytes = std::vector<unsigned char>;

// Returns a copy of the encoded bytes, because the stream's buffer is gone once the function
// returns.
Bytes pngOf(const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat png;
    EXPECT_TRUE(png.writeImageToStream(image, out));
    const auto* data = static_cast<const unsigned char*>(out.getData());
    return Bytes(data, data + out.getDataSize());
}

// The map builder's picture of a few presets, as PNG, made once.
const Bytes& mapPng()
{
    // A static local is built on the first call and shared by the tests after that, so callers
    // that damage the picture work on copies.
    static const Bytes bytes = [] {
        std::vector<CPresetCacheEntry> entries(3);
        // The three presets lie at (150, 900), (450, 550) and (750, 200), with categories 0, 4 and
        // 8.
        for (int i = 0; i < 3; ++i) {
            entries[i].x = 150.0f + 300.0f * i;
            entries[i].y = 900.0f - 350.0f * i;
            entries[i].category = i * 4;
        }
        return pngOf(createMapBackground(entries));
    }();
    return bytes;
}

juce::Image decode(const Bytes& bytes)
{
    return decodeMapBackground(bytes.data(), bytes.size());
}

bool samePixels(const juce::Image& a, const juce::Image& b)
{
    // The sizes must match before the loop starts, since it reads b at the coordinates of a.
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;
    const juce::Image::BitmapData first(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second(b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (first.getPixelColour(x, y) != second.getPixelColour(x, y))
                return false;
    return true;
}

void putBigEndian(unsigned char* at, std::uint32_t value)
{
    // PNG stores its numbers with the highest byte first: 30000 is 0x7530 and becomes 00 00 75 30.
    at[0] = static_cast<unsigned char>(value >> 24);
    at[1] = static_cast<unsigned char>(value >> 16);
    at[2] = static_cast<unsigned char>(value >> 8);
    at[3] = static_cast<unsigned char>(value);
}

std::uint32_t bigEndianAt(const Bytes& bytes, std::size_t at)
{
    // The bytes are widened to unsigned 32 bits before the shift; a byte of 128 or more shifted by
    // 24 as a plain int would run into the sign bit.
    return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) |
           (std::uint32_t(bytes[at + 2]) << 8) | bytes[at + 3];
}

// Offsets of every chunk's length field.
std::vector<std::size_t> chunksOf(const Bytes& png)
{
    std::vector<std::size_t> chunks;
    // The chunks follow the 8 byte signature. Each takes 12 bytes besides its data: 4 for the
    // length, 4 for the type and 4 for the checksum. The header chunk has 13 bytes of data, so the
    // one after it begins at 8 + 12 + 13 = 33.
    for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + bigEndianAt(png, at))
        chunks.push_back(at);
    return chunks;
}

// Rewrites the checksum of the chunk at offset, so that a change inside it
// reaches the decoder's later checks.
void fixCrc(Bytes& png, std::size_t chunk)
{
    const std::uint32_t length = bigEndianAt(png, chunk);
    // The checksum covers the type and the data but not the length field, so it starts 4 bytes
    // into the chunk and runs over length + 4 bytes. It is stored right after the data, at chunk +
    // 8 + length.
    const auto crc = static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), png.data() + chunk + 4, length + 4));
    putBigEndian(png.data() + chunk + 8 + length, crc);
}

TEST(MapBackgroundReader, ThePictureTheMapBuilderWritesComesBackPixelForPixel)
{
    std::vector<CPresetCacheEntry> entries(2);
    entries[0].x = 100.0f, entries[0].y = 200.0f, entries[0].category = 3;
    entries[1].x = 700.0f, entries[1].y = 650.0f, entries[1].category = 9;
    const juce::Image picture = createMapBackground(entries);
    const juce::Image read = decode(pngOf(picture));
    ASSERT_TRUE(read.isValid());
    EXPECT_TRUE(samePixels(read, picture));

    // With an alpha channel (all filters of libpng's choice either way).
    const juce::Image withAlpha = picture.convertedToFormat(juce::Image::ARGB);
    // The picture is opaque, so the added alpha channel carries no information and the result must
    // still equal the original.
    EXPECT_TRUE(samePixels(decode(pngOf(withAlpha)), picture));
}

TEST(MapBackgroundReader, DamagedOrForeignPicturesGiveNoPicture)
{
    const Bytes& good = mapPng();
    // The undamaged picture has to decode first; otherwise the failures below would say nothing
    // about the damage.
    ASSERT_TRUE(decode(good).isValid());
    const std::vector<std::size_t> chunks = chunksOf(good);
    ASSERT_GE(chunks.size(), 3u);
    // Zero can stand for not found, because no chunk starts before offset 8. Only the first image
    // data chunk is kept.
    std::size_t idat = 0;
    for (std::size_t chunk : chunks)
        if (std::memcmp(good.data() + chunk + 4, "IDAT", 4) == 0 && idat == 0)
            idat = chunk;
    ASSERT_NE(idat, 0u);

    struct Case {
        std::string name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // Cut anywhere: in the signature, the header, the image data (the PNG cut
    // in half crashed inside libpng), right before the end chunk.
    for (std::size_t length : {std::size_t(0), std::size_t(5), std::size_t(20), std::size_t(40), good.size() / 3,
                               good.size() / 2, good.size() - 13, good.size() - 1})
        cases.push_back({"cut at " + std::to_string(length), Bytes(good.begin(), good.begin() + length)});
    {
        Bytes flipped = good;
        // Adding 8 skips the length and the type, so the changed byte lies in the middle of the
        // compressed data. The first case leaves the checksum wrong; the second repairs it, so
        // that the damage gets past the checksum test.
        flipped[idat + 8 + bigEndianAt(good, idat) / 2] ^= 0x55;
        cases.push_back({"a flipped byte in the image data", flipped});
        fixCrc(flipped, idat);
        cases.push_back({"a flipped byte in the image data, checksum fixed", flipped});
    }
    for (const auto& [name, width, height] :
         {std::tuple<const char*, std::uint32_t, std::uint32_t>{"30000 x 30000", 30000, 30000},
          {"512 x 512", 512, 512},
          {"1024 x 65535", 1024, 65535},
          {"zero width", 0, 1024}}) {
        Bytes resized = good;
        // The header chunk starts at 8 and its data at 16, with the width in the first four bytes
        // and the height in the next four. The image data still belongs to the original size.
        putBigEndian(resized.data() + 16, width);
        putBigEndian(resized.data() + 20, height);
        fixCrc(resized, 8);
        cases.push_back({std::string("declared ") + name, resized});
    }
    for (const auto& [name, offset, value] : {std::tuple<const char*, int, unsigned char>{"16-bit samples", 24, 16},
                                              {"a palette picture", 25, 3},
                                              {"interlaced", 28, 1}}) {
        Bytes changed = good;
        // Within the header's data, offset 24 holds the bit depth, 25 the colour type and 28 the
        // interlace method.
        changed[static_cast<std::size_t>(offset)] = value;
        fixCrc(changed, 8);
        cases.push_back({name, changed});
    }
    {
        // The last chunk's offset is where the end chunk begins, so cutting there removes it whole
        // and leaves everything before it intact.
        Bytes noEnd(good.begin(), good.begin() + static_cast<long>(chunks.back()));
        cases.push_back({"no end chunk", noEnd});
        // The first row's filter byte lies in the inflated data: recompress
        // the rows with a filter type 5 in front of the first.
        std::vector<unsigned char> rows(1024 * (1 + 1024 * 3), 0);
        // PNG defines the filter types 0 to 4, so 5 is the first unknown one. Each row is a filter
        // byte followed by 1024 * 3 colour bytes, 3073 in all, and the buffer holds 1024 such
        // rows.
        rows[0] = 5;
        // compressBound gives the largest size the result can have. compress then replaces
        // packedSize with the size actually used, and the chunk below is built from that.
        uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
        Bytes packed(packedSize);
        ASSERT_EQ(compress(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size())), Z_OK);
        Bytes png(good.begin(), good.begin() + 33);  // signature and header
        // The 12 extra bytes hold the length, the type and the checksum; the checksum stays zero
        // until fixCrc fills it in.
        Bytes chunk(12 + packedSize);
        putBigEndian(chunk.data(), static_cast<std::uint32_t>(packedSize));
        std::memcpy(chunk.data() + 4, "IDAT", 4);
        std::memcpy(chunk.data() + 8, packed.data(), packedSize);
        png.insert(png.end(), chunk.begin(), chunk.end());
        fixCrc(png, 33);
        // The end chunk carries no data, so it is exactly the last 12 bytes of the good file.
        png.insert(png.end(), good.end() - 12, good.end());
        cases.push_back({"an unknown row filter", png});
        // The same rows, all filter 0, decode: the case above fails for its filter alone.
        rows[0] = 0;
        // packedSize still holds the result of the first compression and must be set back to the
        // buffer's full size, since compress takes it as the space available.
        packedSize = compressBound(static_cast<uLong>(rows.size()));
        ASSERT_EQ(compress(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size())), Z_OK);
        Bytes black(good.begin(), good.begin() + 33);
        putBigEndian(chunk.data(), static_cast<std::uint32_t>(packedSize));
        // Resizing keeps the first bytes, so the new length and the IDAT type written earlier
        // remain. The old data and checksum are overwritten by the copy and by fixCrc.
        chunk.resize(12 + packedSize);
        std::memcpy(chunk.data() + 8, packed.data(), packedSize);
        black.insert(black.end(), chunk.begin(), chunk.end());
        fixCrc(black, 33);
        black.insert(black.end(), good.end() - 12, good.end());
        const juce::Image blackImage = decode(black);
        ASSERT_TRUE(blackImage.isValid());
        // Rows of zeros with filter 0 mean that every sample is zero, so any pixel would do; this
        // one lies in the middle.
        EXPECT_EQ(blackImage.getPixelAt(512, 512), juce::Colours::black);
    }
    // A GIF declaring 65535 x 65535 (it took 1.6 GB) and a JPEG with a bad header (SIGFPE).
    cases.push_back(
        {"GIF of 65535 x 65535", Bytes{'G', 'I', 'F', '8',  '9',  'a',  0xff, 0xff, 0xff, 0xff, 0x80, 0,    0,
                                       0,   0,   0,   0xff, 0xff, 0xff, ',',  0,    0,    0,    0,    0xff, 0xff}});
    cases.push_back(
        {"JPEG with a bad header", Bytes{0xff, 0xd8, 0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x00, 0x00, 0x00, 0x03,
                                         0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x03, 0x00, 0x00, 0xff, 0xd9}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decode(c.bytes).isValid());
    }
}

TEST(MapBackgroundReader, TheFileIsReadOnlyWhenItIsARegularFile)
{
    TempHome home;
    const std::string path = home.dataFolder() + "/save/mapBackground.png";
    std::filesystem::create_directories(home.dataFolder() + "/save");
    const juce::File file(juce::String::fromUTF8(path.c_str()));
    {
        // The inner block closes the stream, so the whole picture is on disk before it is read.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(mapPng().data()), static_cast<std::streamsize>(mapPng().size()));
    }
    // The regular file must give a picture, so that the refusals below come from the kind of file
    // and not from the path.
    EXPECT_TRUE(readMapBackground(file).isValid());
    for (const auto& odd : orvana::test::kOddFiles) {
        SCOPED_TRACE(odd.name);
        ASSERT_TRUE(orvana::test::makeOdd(path, odd.kind));
        // Started after the odd file is in place, so the one second limit applies to the read.
        // Opening or reading something other than a regular file can block, and the test must not
        // hang on it.
        const orvana::test::Watchdog watchdog(std::string("the map picture as ") + odd.name, std::chrono::seconds(1));
        EXPECT_FALSE(readMapBackground(file).isValid());
    }
}

}  // namespace
