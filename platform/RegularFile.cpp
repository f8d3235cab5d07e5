/*
 * Reads regular files up to a size the caller gives, and refuses directories, pipes and devices.
 * openRegular makes the checks and hands back a descriptor; openForReading wraps it in a
 * DescriptorStream, which then owns it. read fills a memory block from that stream, and readText
 * checks the block's encoding and turns it into a string. Their failures come back as a Status.
 * The remaining functions ask about a path or claim it without reading.
 */
#include "platform/RegularFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

namespace {

// The pointer belongs to the string inside file, so it must not outlive that object.
const char* pathOf(const juce::File& file)
{
    return file.getFullPathName().toRawUTF8();
}

// Reads the opened file up to the length it had when opened. The descriptor
// keeps O_NONBLOCK: a regular file ignores it, and a file of a kernel
// pseudo-filesystem that calls itself regular cannot make a read wait.
class DescriptorStream : public juce::InputStream {
public:
    // Takes over fd, which the destructor closes.
    DescriptorStream(int fd, std::int64_t length) : fd_(fd), length_(length) {}
    ~DescriptorStream() override { ::close(fd_); }

    juce::int64 getTotalLength() override { return length_; }
    bool isExhausted() override { return position_ >= length_; }
    juce::int64 getPosition() override { return position_; }

    bool setPosition(juce::int64 position) override
    {
        // A position out of range is clamped, not refused: in a 10-byte file, -5 becomes 0 and 50
        // becomes 10.
        position_ = juce::jlimit<juce::int64>(0, length_, position);
        return true;
    }

    int read(void* destination, int maxBytes) override
    {
        if (maxBytes <= 0 || destination == nullptr)
            return 0;
        // With length_ 10 and position_ 8, a request for 4 bytes becomes 2; at the end it becomes
        // 0 and the loop is skipped.
        const auto wanted = static_cast<std::size_t>(juce::jmin<juce::int64>(maxBytes, length_ - position_));
        auto* out = static_cast<char*>(destination);
        std::size_t got = 0;
        while (got < wanted) {
            // pread takes its offset from position_, so setPosition needs no system call. It may
            // return fewer bytes than asked for, hence the loop.
            const ssize_t n = ::pread(fd_, out + got, wanted - got, static_cast<off_t>(position_) + got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A file cut short meanwhile ends here; so does an error.
                length_ = position_ + static_cast<std::int64_t>(got);
                // The bytes already read still count, and the lowered length_ makes isExhausted()
                // true afterwards.
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        position_ += static_cast<std::int64_t>(got);
        return static_cast<int>(got);
    }

private:
    int fd_;
    std::int64_t length_;
    std::int64_t position_ = 0;
};

Status statusOfErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return Status::missing;
    case ELOOP:
        return Status::notRegular;
    default:
        return Status::unreadable;
    }
}

// The descriptor of a regular file of at most maxBytes, or -1.
int openRegular(const juce::File& file, std::int64_t maxBytes, std::int64_t& length, Status& status)
{
    // Asked before opening too: opening some devices does something by itself.
    struct stat info {};
    if (::stat(pathOf(file), &info) != 0) {
        status = statusOfErrno(errno);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        status = Status::notRegular;
        return -1;
    }
    int fd = -1;
    // Should the path have become a FIFO since the stat, O_NONBLOCK keeps the open from waiting
    // for a writer; O_NOCTTY keeps a terminal from becoming the process's controlling one.
    do
        fd = ::open(pathOf(file), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        status = statusOfErrno(errno);
        return -1;
    }
    // What was opened may not be what was asked about a moment ago.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        status = Status::notRegular;
        return -1;
    }
    // This size comes from the opened descriptor, not from the earlier stat. A file of exactly
    // maxBytes passes.
    if (info.st_size > maxBytes) {
        ::close(fd);
        status = Status::tooLarge;
        return -1;
    }
    length = static_cast<std::int64_t>(info.st_size);
    status = Status::ok;
    return fd;
}

}  // namespace

// Follows symbolic links, so a dangling link is nothing. Errors that leave open whether something
// is there, such as a denied directory, give other.
Kind kindOf(const juce::File& file)
{
    struct stat info {};
    if (::stat(pathOf(file), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Kind::nothing : Kind::other;
    return S_ISREG(info.st_mode) ? Kind::regular : Kind::other;
}

// lstat looks at the link itself, so a dangling link counts as taken here although kindOf calls it
// nothing. Any error but ENOENT also means not free.
bool isFree(const juce::File& file)
{
    struct stat info {};
    return ::lstat(pathOf(file), &info) != 0 && errno == ENOENT;
}

bool createEmpty(const juce::File& file)
{
    if (!file.getParentDirectory().createDirectory())
        return false;
    // O_EXCL makes the check and the creation one step: if the name exists, even as a dangling
    // link, the call fails and leaves it untouched.
    const int fd = ::open(pathOf(file), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

std::unique_ptr<juce::InputStream> openForReading(const juce::File& file, std::int64_t maxBytes, Status* status)
{
    Status why = Status::ok;
    std::int64_t length = 0;
    const int fd = openRegular(file, maxBytes, length, why);
    if (status != nullptr)
        *status = why;
    return fd < 0 ? nullptr : std::make_unique<DescriptorStream>(fd, length);
}

Status read(const juce::File& file, std::int64_t maxBytes, juce::MemoryBlock& bytes)
{
    bytes.reset();
    Status status = Status::ok;
    const auto stream = openForReading(file, maxBytes, &status);
    if (stream == nullptr)
        return status;
    // Taken before reading, because a short read lowers the stream's length and the comparison
    // below would then miss it.
    const auto length = static_cast<std::size_t>(stream->getTotalLength());
    bytes.setSize(length, false);
    if (length > 0 && stream->read(bytes.getData(), static_cast<int>(length)) != static_cast<int>(length)) {
        bytes.reset();
        return Status::unreadable;
    }
    return Status::ok;
}

Status readText(const juce::File& file, std::int64_t maxBytes, juce::String& text)
{
    text.clear();
    juce::MemoryBlock bytes;
    const Status status = read(file, maxBytes, bytes);
    if (status != Status::ok)
        return status;
    const auto* data = static_cast<const unsigned char*>(bytes.getData());
    const std::size_t size = bytes.getSize();
    if (size == 0)
        return Status::ok;
    if (size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
        // JUCE converts UTF-16 character by character into valid UTF-8.
        text = juce::String::createStringFromData(data, static_cast<int>(size));
        return Status::ok;
    }
    // A UTF-8 byte order mark is skipped, so it does not become the text's first character.
    std::size_t skip = size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF ? 3 : 0;
    if (!isStrictUtf8(data + skip, size - skip))
        return Status::badText;
    text = juce::String::fromUTF8(reinterpret_cast<const char*>(data + skip), static_cast<int>(size - skip));
    return Status::ok;
}

// Refuses zero bytes too, although UTF-8 itself allows them.
bool isStrictUtf8(const void* data, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    while (i < size) {
        const unsigned lead = p[i];
        if (lead == 0)
            return false;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        unsigned min = 0, value = 0;
        // Leads C0 and C1 could only begin overlong forms, and F5 upwards only values beyond
        // 0x10FFFF; 80 to BF cannot start a character.
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, min = 0x80, value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, min = 0x800, value = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, min = 0x10000, value = lead & 0x07;
        } else {
            return false;
        }
        // Cannot wrap, since i is below size here. A sequence cut off by the end of the data is
        // refused.
        if (size - i - 1 < extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned next = p[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (next & 0x3F);
        }
        // E0 80 80 decodes to 0, below the 0x800 that three bytes must reach; ED A0 80 gives
        // 0xD800, a surrogate. Both are refused.
        if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace RegularFile
