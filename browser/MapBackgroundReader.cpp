/*
 * Decodes a PNG held in memory into an RGB image, accepting just the form the map picture has. The
 * chunks are walked in order: the header chunk sizes the pixel buffer, the data chunks are fed to
 * zlib, which inflates straight into it, and after the end chunk the row filters are undone and
 * the pixels copied out. A failed check returns a null image, so a caller gets a whole picture or
 * none. Reading from a file puts a size limit in front of this.
 */
#include "browser/MapBackgroundReader.h"

#include "platform/RegularFile.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::uint32_t kSide = 1024;
// A PNG of the picture is at most its raw bytes plus zlib's and the chunks' overhead.
constexpr std::int64_t kMaxFileBytes = 8 << 20;
constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The bytes are widened to unsigned before shifting, since a first byte of 128 or more shifted by
// 24 would overflow an int. The bytes 00 00 04 00 read as 1024.
std::uint32_t bigEndian(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

bool isType(const unsigned char* type, const char* name)
{
    return std::memcmp(type, name, 4) == 0;
}

// Picks the neighbour nearest to a + b - c, ties going to a, then b. Left 10, above 20 and upper
// left 16 give an estimate of 14, at distances 4, 6 and 2, so 16 is returned.
int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Undoes the rows' filters in place; false on an unknown filter type.
bool unfilter(std::vector<unsigned char>& raw, std::size_t rowBytes, std::size_t bytesPerPixel, std::uint32_t rows)
{
    // A row is one filter byte followed by its pixels, hence the + 1 here and row[-1] below.
    const std::size_t stride = rowBytes + 1;
    for (std::uint32_t y = 0; y < rows; ++y) {
        unsigned char* row = raw.data() + y * stride + 1;
        const unsigned char* above = y > 0 ? raw.data() + (y - 1) * stride + 1 : nullptr;
        const int filter = row[-1];
        // Runs left to right and top to bottom, because the predictions use bytes already
        // restored. Neighbours outside the picture count as 0.
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const int left = i >= bytesPerPixel ? row[i - bytesPerPixel] : 0;
            const int up = above != nullptr ? above[i] : 0;
            const int upLeft = above != nullptr && i >= bytesPerPixel ? above[i - bytesPerPixel] : 0;
            int add = 0;
            switch (filter) {
            case 0:
                break;
            case 1:
                add = left;
                break;
            case 2:
                add = up;
                break;
            case 3:
                add = (left + up) / 2;
                break;
            case 4:
                add = paeth(left, up, upLeft);
                break;
            default:
                return false;
            }
            // Wraps modulo 256, as PNG filters require: 200 + 100 gives 44.
            row[i] = static_cast<unsigned char>(row[i] + add);
        }
    }
    return true;
}

class Inflater {
public:
    explicit Inflater(std::vector<unsigned char>& out) : out_(out)
    {
        // zlib writes directly into the vector's memory, so the vector must have its full size
        // already and must not be resized while this object lives.
        stream_.next_out = out_.data();
        stream_.avail_out = static_cast<uInt>(out_.size());
        ok_ = inflateInit(&stream_) == Z_OK;
    }
    ~Inflater()
    {
        if (ok_)
            inflateEnd(&stream_);
    }
    // False once the data is damaged or holds more than the picture.
    bool feed(const unsigned char* data, std::size_t size)
    {
        if (!ok_)
            return false;
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = static_cast<uInt>(size);
        while (stream_.avail_in > 0) {
            if (ended_)
                return false;  // bytes after the end of the stream
            const uInt before = stream_.avail_in;
            const uInt roomBefore = stream_.avail_out;
            const int result = inflate(&stream_, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                ended_ = true;
                // Back to the loop test, so that input left over in this chunk meets the check
                // above; ended_ does the same for later chunks.
                continue;
            }
            // Z_BUF_ERROR only says that no progress was possible, which the next test deals with.
            if (result != Z_OK && result != Z_BUF_ERROR)
                return false;
            // No room left while input remains: more pixels than the picture has.
            if (stream_.avail_in == before && stream_.avail_out == roomBefore)
                return false;
        }
        return true;
    }
    // A stream that ended too soon leaves room in the buffer, and one that was cut off never set
    // ended_; neither is complete.
    bool complete() const { return ok_ && ended_ && stream_.avail_out == 0; }

private:
    std::vector<unsigned char>& out_;
    z_stream stream_{};
    bool ok_ = false;
    bool ended_ = false;
};

}  // namespace

juce::Image decodeMapBackground(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (bytes == nullptr || size < sizeof(kSignature) || std::memcmp(bytes, kSignature, sizeof(kSignature)) != 0)
        return {};

    std::size_t bytesPerPixel = 0;
    std::vector<unsigned char> raw;
    std::unique_ptr<Inflater> inflater;
    bool ended = false;
    std::size_t at = sizeof(kSignature);
    for (bool first = true; !ended; first = false) {
        // A chunk has 12 bytes around its body: length, type and checksum, four each. The checks
        // keep at from passing size, so the subtraction cannot wrap.
        if (size - at < 12)
            return {};
        const std::uint32_t length = bigEndian(bytes + at);
        // Compared by subtraction, because adding a length near 2^32 to at could wrap where size_t
        // has 32 bits.
        if (length > size - at - 12)
            return {};
        const unsigned char* type = bytes + at + 4;
        const unsigned char* body = type + 4;
        // The checksum covers the type and the body but not the length field.
        const std::uint32_t crc = static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), type, length + 4));
        if (crc != bigEndian(body + length))
            return {};
        at += 12 + static_cast<std::size_t>(length);

        // Rejects both a first chunk other than IHDR and a repeated IHDR. The inflater therefore
        // exists whenever a later chunk is handled.
        if (first != isType(type, "IHDR"))
            return {};
        if (first) {
            // Width, height, 8 bits, RGB (2) or RGBA (6), deflate, adaptive filters, no interlace.
            if (length != 13 || bigEndian(body) != kSide || bigEndian(body + 4) != kSide || body[8] != 8 ||
                (body[9] != 2 && body[9] != 6) || body[10] != 0 || body[11] != 0 || body[12] != 0)
                return {};
            bytesPerPixel = body[9] == 6 ? 4 : 3;
            // For RGB this is 1024 * (1 + 3072) = 3146752 bytes, for RGBA 1024 * (1 + 4096) =
            // 4195328.
            raw.assign(static_cast<std::size_t>(kSide) * (1 + kSide * bytesPerPixel), 0);
            inflater = std::make_unique<Inflater>(raw);
        } else if (isType(type, "IDAT")) {
            if (!inflater->feed(body, length))
                return {};
        } else if (isType(type, "IEND")) {
            // Ends the loop, so bytes after this chunk are ignored.
            ended = true;
        } else if ((type[0] & 0x20) == 0 && !(isType(type, "PLTE") && bytesPerPixel == 3)) {
            return {};  // a critical chunk this picture never has
        }
    }
    // Completeness comes first: unfiltering a partly filled buffer would turn its zeros into
    // pixels.
    if (!inflater->complete() || !unfilter(raw, kSide * bytesPerPixel, bytesPerPixel, kSide))
        return {};

    juce::Image picture(juce::Image::RGB, static_cast<int>(kSide), static_cast<int>(kSide), false);
    juce::Image::BitmapData pixels(picture, juce::Image::BitmapData::writeOnly);
    for (std::uint32_t y = 0; y < kSide; ++y) {
        const unsigned char* source = raw.data() + y * (1 + kSide * bytesPerPixel) + 1;
        // The source steps by 3 or 4 bytes, so the alpha of an RGBA file is dropped; PixelRGB puts
        // the channels in the platform's order.
        for (std::uint32_t x = 0; x < kSide; ++x, source += bytesPerPixel)
            reinterpret_cast<juce::PixelRGB*>(pixels.getPixelPointer(static_cast<int>(x), static_cast<int>(y)))
                ->setARGB(255, source[0], source[1], source[2]);
    }
    return picture;
}

juce::Image readMapBackground(const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (RegularFile::read(file, kMaxFileBytes, bytes) != RegularFile::Status::ok)
        return {};
    return decodeMapBackground(bytes.getData(), bytes.getSize());
}
