/*
 * Checks the records that CChunk writes to and reads from a file: a four-byte id, a two-byte
 * length with the high byte first, then up to 512 bytes of payload. Writing means setting a file,
 * an id and a payload and then calling Write; reading means calling Read with the expected id and
 * then asking for the text or the number. The chunk works through a plain pointer to the file
 * object, so that object must outlive its use. Return codes are compared exactly, because callers
 * tell the failures apart by them.
 */
#include "LibraryRig.h"
#include "presets/CChunk.h"
#include "support/FileIODoubles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace orvana::test;

namespace {

// When isNumber is set, only number is written and text is ignored, so the table can leave text
// empty for counts.
struct Record {
    const char* id;
    std::string text;  // written as text unless isNumber
    bool isNumber = false;
    int number = 0;
};

class RecordStream : public LibraryRig {
protected:
    // Writes the records through a file object and returns the file's bytes.
    std::string writeRecords(const std::vector<Record>& records)
    {
        auto file = newFile();
        EXPECT_EQ(file->Open("stream", "wb"), 0);
        // One chunk serves for all the records, so each round also shows that nothing of a longer
        // earlier record leaks into a shorter one.
        CChunk chunk;
        EXPECT_EQ(chunk.SetFile(file.get()), 0);
        for (const auto& r : records) {
            EXPECT_EQ(chunk.SetID(r.id), 0);
            if (r.isNumber)
                EXPECT_EQ(chunk.SetIntDatas(r.number), 0);
            else
                EXPECT_EQ(chunk.SetDatas(r.text.data(), static_cast<uint16_t>(r.text.size())), 0);
            EXPECT_EQ(chunk.Write(), 0);
        }
        // The file is closed before its bytes are read back, so that buffered data has reached the
        // disk.
        EXPECT_EQ(file->Close(), 0);
        return bytesOf("stream");
    }

    // The caller owns the returned file and must keep it for as long as a chunk reads from it,
    // since SetFile gets only the bare pointer.
    std::unique_ptr<CCPFileIO> openStream(const std::string& bytes)
    {
        put("stream", bytes);
        auto file = newFile();
        EXPECT_EQ(file->Open("stream", "rb"), 0);
        return file;
    }
};

// The nine records of a cache holding one factory bank Pads, its sub-bank
// Soft and the presets Air and Glass.
const std::vector<Record> kNineRecords = {
    {"ORVN", "0000"}, {"NBBK", "", true, 1}, {"BANK", "Pads"}, {"TYPE", "FACTORY"}, {"NBSB", "", true, 1},
    {"SBNK", "Soft"}, {"NBPR", "", true, 2}, {"PRST", "Air"},  {"PRST", "Glass"},
};

}  // namespace

TEST_F(RecordStream, RecordsAreWrittenByteForByte)
{
    struct Case {
        const char* name;
        std::vector<Record> records;
        std::string bytes;
    };
    // 300 is 0x012c, so the length bytes are 01 2c. A length below 256 would leave the high byte
    // at zero and show less plainly which byte comes first.
    const std::string payload300(300, 'p');
    // The expected strings state their sizes because they contain NUL bytes: for NBBK with 7 it is
    // 4 + 2 + 2 = 8. The sign is not counted among the two digits, so -3 becomes "-03" with length
    // 3. An id of two letters is filled up to four bytes with zeros.
    const Case cases[] = {
        {"a number is two digits at least",
         {{"NBBK", "", true, 7}},
         std::string("NBBK\x00\x02"
                     "07",
                     8)},
        {"longer numbers keep their digits",
         {{"NBBK", "", true, 123}},
         std::string("NBBK\x00\x03"
                     "123",
                     9)},
        {"a negative number",
         {{"NBBK", "", true, -3}},
         std::string("NBBK\x00\x03"
                     "-03",
                     9)},
        {"length high byte first", {{"BANK", payload300}}, std::string("BANK\x01\x2c", 6) + payload300},
        {"an empty payload is six bytes", {{"BANK", ""}}, std::string("BANK\x00\x00", 6)},
        {"a short id is padded with zeros", {{"AB", "x"}}, std::string("AB\x00\x00\x00\x01x", 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeRecords(c.records), c.bytes);
    }
}

TEST_F(RecordStream, NineCacheRecordsAre87BytesAndReadBack)
{
    std::vector<Record> expected = kNineRecords;
    // Gives number records the text they have on disk: 2 becomes "02". The single leading zero is
    // right only for one digit, which holds for the counts in this table.
    for (auto& r : expected)
        if (r.isNumber)
            r.text = "0" + std::to_string(r.number);
    const std::string bytes = writeRecords(kNineRecords);
    EXPECT_EQ(bytes.size(), 87u);
    std::vector<std::pair<std::string, std::string>> payloads;
    for (const auto& r : expected)
        payloads.emplace_back(r.id, r.text);
    EXPECT_EQ(bytes, recordBytes(payloads));

    auto file = openStream(bytes);
    CChunk chunk;
    ASSERT_EQ(chunk.SetFile(file.get()), 0);
    for (const auto& r : expected) {
        SCOPED_TRACE(r.id);
        ASSERT_EQ(chunk.Read(r.id), 0);
        EXPECT_TRUE(chunk.IsIdCorrect());
        char text[CChunk::kMaxPayload + 1];
        EXPECT_EQ(chunk.GetStringValue(text), 0);
        EXPECT_EQ(std::string(text), r.text);
        if (r.isNumber) {
            // Starting from -1, a call that stored nothing would be noticed, as no count in the
            // table is negative.
            int value = -1;
            EXPECT_EQ(chunk.GetIntValue(&value), 0);
            EXPECT_EQ(value, r.number);
        }
    }
    EXPECT_EQ(chunk.Read("PRST"), -2) << "the stream ends";
}

TEST_F(RecordStream, PayloadLimitsAndWhatReadingLeaves)
{
    // 512 bytes round-trip, and the text read is 512 bytes and a NUL.
    const std::string payload512(512, 'z');
    auto file = openStream(writeRecords({{"PRST", payload512}, {"NONE", ""}}));
    CChunk chunk;
    ASSERT_EQ(chunk.SetFile(file.get()), 0);
    ASSERT_EQ(chunk.Read("PRST"), 0);
    // Room for 512 bytes, the NUL at index 512 and one watched byte at index 513, which shows that
    // nothing is written past the terminator.
    char text[CChunk::kMaxPayload + 2];
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(chunk.GetStringValue(text), 0);
    EXPECT_EQ(std::string(text), payload512);
    EXPECT_EQ(text[513], '#');
    char small[4];
    // With a size given, the text is cut to fit and still terminated: four bytes hold "zzz" and a
    // NUL.
    EXPECT_EQ(chunk.GetStringValue(small, sizeof small), 0);
    EXPECT_STREQ(small, "zzz");

    // An empty payload reads as "" and leaves an int alone.
    ASSERT_EQ(chunk.Read("NONE"), 0);
    EXPECT_EQ(chunk.GetStringValue(text), 0);
    EXPECT_STREQ(text, "");
    int value = 42;
    EXPECT_EQ(chunk.GetIntValue(&value), 0);
    EXPECT_EQ(value, 42);

    // More than 512 bytes to write: refused, the previous payload stays.
    const std::string tooLong(513, 'x');
    EXPECT_EQ(chunk.SetDatas("keep", 4), 0);
    // One byte over the limit is refused before anything is copied, so the length stays 4 and the
    // text "keep".
    EXPECT_EQ(chunk.SetDatas(tooLong.data(), 513), -6);
    EXPECT_EQ(chunk.GetLength(), 4);
    EXPECT_EQ(chunk.GetStringValue(text), 0);
    EXPECT_STREQ(text, "keep");

    // A length field of 513: -2, and the payload buffer keeps "keep".
    file = openStream(std::string("PRST\x02\x01", 6) + tooLong);
    ASSERT_EQ(chunk.SetFile(file.get()), 0);
    // The length 02 01, which is 513, is refused before the payload is read into the buffer,
    // although the stream holds that many bytes.
    EXPECT_EQ(chunk.Read("PRST"), -2);
    EXPECT_EQ(chunk.GetStringValue(text), 0);
    EXPECT_STREQ(text, "keep");
}

TEST_F(RecordStream, ReadingFailsOnlyWhenTheStreamComesUpShort)
{
    const std::string full = std::string("NBBK\x00\x02"
                                         "07",
                                         8);
    // Lengths 0 to 3 end inside the id, 4 and 5 at or inside the length field, 6 and 7 inside the
    // payload. They all give the same code, so a caller cannot tell an empty stream from a torn
    // record.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        auto file = openStream(full.substr(0, cut));
        CChunk chunk;
        ASSERT_EQ(chunk.SetFile(file.get()), 0);
        EXPECT_EQ(chunk.Read("NBBK"), -2);
    }

    auto file = openStream(full);
    CChunk chunk;
    ASSERT_EQ(chunk.SetFile(file.get()), 0);
    EXPECT_EQ(chunk.Read("BANK"), 0) << "a wrong id is no failure";
    // Read returns 0 and loads the payload whatever the id is, so a caller that needs the right
    // record has to ask IsIdCorrect as well.
    EXPECT_FALSE(chunk.IsIdCorrect());
    int value = 0;
    chunk.GetIntValue(&value);
    EXPECT_EQ(value, 7);
}

TEST_F(RecordStream, NumbersReadLikePercentDWithoutOverflow)
{
    struct Case {
        std::string payload;
        int expected;
    };
    // The -1 in this table is the starting value left untouched, not a parsed number: without
    // digits, or out of int range, nothing is stored and the call still returns 0. Leading blanks
    // and a sign are accepted and reading stops at the first other character, so " 42x" gives 42.
    // The smallest int is written as a subtraction because 2147483648 is no int literal.
    const Case cases[] = {
        {"07", 7},
        {"-03", -3},
        {" 42x", 42},
        {"+5", 5},
        {"abc", -1},
        {"", -1},
        {"-", -1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", -1},
        {"99999999999", -1},
    };
    // No file is set: payloads can be stored and parsed in the chunk's own buffer.
    CChunk chunk;
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.payload + "'");
        ASSERT_EQ(chunk.SetDatas(c.payload.data(), static_cast<uint16_t>(c.payload.size())), 0);
        int value = -1;
        EXPECT_EQ(chunk.GetIntValue(&value), 0);
        EXPECT_EQ(value, c.expected);
    }
}

TEST_F(RecordStream, MissingArgumentsClosedFilesAndFailedWrites)
{
    CChunk chunk;
    EXPECT_EQ(chunk.Write(), -1) << "no file";
    EXPECT_EQ(chunk.Read("NBBK"), -1);
    EXPECT_EQ(chunk.SetID(nullptr), -1);
    EXPECT_EQ(chunk.SetDatas(nullptr, 1), -1);
    EXPECT_EQ(chunk.SetFile(nullptr), -1);
    EXPECT_EQ(chunk.GetStringValue(nullptr), -1);
    EXPECT_EQ(chunk.GetIntValue(nullptr), -1);
    chunk.Flush();

    // A closed file is refused but kept: opened later, it takes the records.
    auto file = newFile();
    EXPECT_EQ(chunk.SetFile(file.get()), -8);
    ASSERT_EQ(file->Open("stream", "wb"), 0);
    chunk.SetID("NBBK");
    chunk.SetIntDatas(7);
    // SetFile is not called again after its -8, so this write succeeds only because the chunk kept
    // the pointer.
    EXPECT_EQ(chunk.Write(), 0);
    chunk.Flush();
    EXPECT_EQ(file->Close(), 0);
    EXPECT_EQ(bytesOf("stream"), std::string("NBBK\x00\x02"
                                             "07",
                                             8));
    EXPECT_EQ(chunk.Write(), -3) << "the file is closed now";

    // Any of the three writes failing fails the record.
    for (int failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE("write " + std::to_string(failing));
        // The double has to exist before the file object that is to follow its script, and being
        // declared first it is also destroyed after it.
        ScopedFileIODouble double_;
        double_.script.failNth("Write", failing, -29);
        auto scripted = newFile();
        ASSERT_EQ(scripted->Open("stream", "wb"), 0);
        ASSERT_EQ(chunk.SetFile(scripted.get()), 0);
        EXPECT_EQ(chunk.Write(), -3);
        scripted->Abandon();
    }
}
