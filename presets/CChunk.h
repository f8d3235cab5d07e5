#pragma once

#include <cstddef>
#include <cstdint>

class CCPFileIO;

// A stream of tagged records through an open file object: a 4-byte id, the
// payload length as 16 bits high byte first, then at most 512 payload bytes.
// The tree cache and the bank files are nothing but such streams.
class CChunk {
public:
    static constexpr int kMaxPayload = 512;

    // Results besides 0.
    enum {
        kMissingArgument = -1,  // also: no file set
        kShortRead = -2,        // also: a length field beyond kMaxPayload
        kWriteFailed = -3,
        kPayloadTooLong = -6,
        kFileNotOpen = -8,
    };

    CChunk();
    ~CChunk();
    CChunk(const CChunk&) = delete;
    CChunk& operator=(const CChunk&) = delete;

    // The first four characters become the id of the next record written.
    int SetID(const char* id);
    int SetDatas(const void* data, uint16_t length);
    // The number as the formats write it: "%.2d" (7 is "07", -3 is "-03").
    int SetIntDatas(int value);
    // The file is kept even when it is not open (kFileNotOpen); not owned.
    int SetFile(CCPFileIO* file);

    int Write();
    // Reads one record; a different id is no failure, only IsIdCorrect tells.
    int Read(const char* expectedId);
    bool IsIdCorrect() const { return mIdMatches; }

    // The payload and a terminating NUL: writes the length plus one byte, so
    // the buffer holds kMaxPayload + 1 bytes; the sized form never writes past
    // size bytes.
    int GetStringValue(char* buffer);
    int GetStringValue(char* buffer, size_t size);
    // The payload's leading decimal number; without one, or with one outside
    // the int range, value stays as it was. 0 either way.
    int GetIntValue(int* value);

    void Flush();

    uint16_t GetLength() const { return mLength; }

private:
    char mId[4];
    uint16_t mLength = 0;
    unsigned char* mHeader;
    CCPFileIO* mFile = nullptr;
    bool mIdMatches = false;
    char* mPayload;
};
