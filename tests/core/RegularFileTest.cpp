// The data folder's one door for reading: only regular files open, at once,
// within their reader's size, and text only when it is text JUCE can hold.

#include "platform/RegularFile.h"
#include "support/OddFiles.h"
#include "support/TempHome.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using orvana::test::kOddFiles;
using orvana::test::TempHome;
using orvana::test::Watchdog;

namespace {

// Writes bytes exactly as given: binary mode stops any newline translation, and parent folders are
// made first because opening a stream creates the file but not its folder.
void put(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before any reader opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

juce::File fileAt(const std::string& path)
{
    return juce::File(juce::String::fromUTF8(path.c_str()));
}

TEST(RegularFile, OnlyRegularFilesWithinTheLimitAreReadAndNothingElseBlocksOrIsCreated)
{
    TempHome home;
    const std::string folder = home.path() + "/data";
    put(folder + "/plain", "abc");
    put(folder + "/target", "linked");
    // A link is judged by what it leads to: this one reaches a regular file, so it must read as ok
    // with the target's bytes.
    fs::create_symlink(folder + "/target", folder + "/link");
    // One byte over the limit of 100 that both readers are given below, so it must be refused
    // whole, not cut to 100 bytes.
    put(folder + "/big", std::string(101, 'x'));

    struct Case {
        std::string name;
        RegularFile::Status status;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"plain", RegularFile::Status::ok, "abc"},
        {"link", RegularFile::Status::ok, "linked"},
        {"big", RegularFile::Status::tooLarge, ""},
        {"absent", RegularFile::Status::missing, ""},
    };
    // A dangling link counts as missing, since following it finds nothing; the other odd kinds
    // exist but must be reported as notRegular.
    for (const auto& odd : kOddFiles) {
        const std::string name = std::string("odd ") + odd.name;
        ASSERT_TRUE(orvana::test::makeOdd(folder + "/" + name, odd.kind)) << name;
        cases.push_back({name,
                         odd.kind == orvana::test::OddKind::danglingLink ? RegularFile::Status::missing
                                                                         : RegularFile::Status::notRegular,
                         ""});
    }
    // Taken once all cases are laid out, so the comparison after the loop shows only what reading
    // changed, for example a file created for "absent".
    const auto before = orvana::test::recordFolder(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop, so a single second covers both the read and the open of
        // this case.
        const Watchdog watchdog("reading " + c.name, std::chrono::seconds(1));
        juce::MemoryBlock bytes;
        EXPECT_EQ(RegularFile::read(fileAt(folder + "/" + c.name), 100, bytes), c.status);
        // Every refused case expects an empty block, so a failed read may not leave part of a file
        // behind.
        EXPECT_EQ(bytes.toString().toStdString(), c.bytes);
        RegularFile::Status status = RegularFile::Status::ok;
        const auto stream = RegularFile::openForReading(fileAt(folder + "/" + c.name), 100, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(stream != nullptr, c.status == RegularFile::Status::ok);
        if (stream != nullptr) {
            EXPECT_EQ(stream->readEntireStreamAsString().toStdString(), c.bytes);
        }
    }
    EXPECT_EQ(orvana::test::differences(before, orvana::test::recordFolder(folder)), "");

    // Created only where nothing at all lies: never through a link to nothing.
    EXPECT_FALSE(RegularFile::createEmpty(fileAt(folder + "/odd link to nothing")));
    // Creating through the link would have made its target, so the target's absence is checked as
    // well as the return value.
    EXPECT_FALSE(fs::exists(orvana::test::danglingTargetOf(folder + "/odd link to nothing")));
    EXPECT_FALSE(RegularFile::createEmpty(fileAt(folder + "/plain")));
    EXPECT_TRUE(RegularFile::createEmpty(fileAt(folder + "/new/sub/file")));
    EXPECT_EQ(fs::file_size(folder + "/new/sub/file"), 0u);
}

TEST(RegularFile, TextIsStrictUtf8OrUtf16BehindItsMark)
{
    // The bytes are a std::string because one case holds a NUL, which would end a plain C string
    // early.
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"ASCII", "key:value\n", true},
        {"two, three and four byte forms", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9", true},
        {"highest code point", "\xf4\x8f\xbf\xbf", true},
        {"the preferences file that overflowed",
         "\xc5:\x95\x80\xc2\x04\xf0\xa2"
         "c\xb1k\x98\xd6\x9a",
         false},
        {"lone continuation byte", "a\x80", false},
        {"overlong 'A'", "\xc1\x81", false},
        {"overlong three-byte form", "\xe0\x80\xaf", false},
        {"surrogate", "\xed\xa0\x80", false},
        {"above U+10FFFF", "\xf4\x90\x80\x80", false},
        {"lead byte at the end", "abc\xe2\x82", false},
        {"NUL byte", std::string("a\0b", 3), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegularFile::isStrictUtf8(c.bytes.data(), c.bytes.size()), c.valid) << c.name;

    TempHome home;
    const std::string path = home.path() + "/text";
    put(path, "\xef\xbb\xbfkey:\xc3\xa9");
    juce::String text;
    ASSERT_EQ(RegularFile::readText(fileAt(path), 100, text), RegularFile::Status::ok);
    EXPECT_EQ(text, juce::String::fromUTF8("key:\xc3\xa9")) << "the byte-order mark is skipped";
    // The length is passed because the text holds zero bytes: two for the mark and two for each of
    // two characters make 6.
    put(path, std::string("\xff\xfek\0:\0", 6));
    ASSERT_EQ(RegularFile::readText(fileAt(path), 100, text), RegularFile::Status::ok);
    EXPECT_EQ(text, "k:");
    // text still holds "k:" from the read before, so the last check proves that a refused file
    // empties it.
    put(path, "ok\xc1\x81");
    EXPECT_EQ(RegularFile::readText(fileAt(path), 100, text), RegularFile::Status::badText);
    EXPECT_TRUE(text.isEmpty());
}

}  // namespace
