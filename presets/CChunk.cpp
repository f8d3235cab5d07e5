/*
 * Packs values into tagged records and takes them apart again through a file object it does not
 * own. A writer calls SetFile, SetID and one of the data setters, then Write; a reader calls
 * SetFile and Read, looks at IsIdCorrect, then fetches the value. Both directions share one
 * payload buffer and length, so a Read replaces whatever a setter stored.
 */
#include "presets/CChunk.h"

#include "presets/CCPFileIO.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kHeaderBufferSize = 512;

// The first four characters of a zero-terminated id, zeros after a shorter one.
void copyId(char (&to)[4], const char* from)
{
    // "AB" becomes 'A', 'B', 0, 0, which lets Read compare all four bytes with memcmp.
    size_t i = 0;
    for (; i < sizeof to && from[i] != '\0'; ++i)
        to[i] = from[i];
    for (; i < sizeof to; ++i)
        to[i] = '\0';
}

}  // namespace

// The payload has one spare byte because GetIntValue puts a terminator at mLength, which may be
// 512.
CChunk::CChunk()
    : mId{0, 0, 0, 0}, mHeader(new unsigned char[kHeaderBufferSize]()), mPayload(new char[kMaxPayload + 1]())
{
}

CChunk::~CChunk()
{
    delete[] mHeader;
    delete[] mPayload;
}

int CChunk::SetID(const char* id)
{
    if (id == nullptr)
        return kMissingArgument;
    copyId(mId, id);
    return 0;
}

int CChunk::SetDatas(const void* data, uint16_t length)
{
    if (data == nullptr)
        return kMissingArgument;
    if (length > kMaxPayload)
        return kPayloadTooLong;
    std::memcpy(mPayload, data, length);
    mLength = length;
    return 0;
}

int CChunk::SetIntDatas(int value)
{
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%.2d", value);
    return SetDatas(text, static_cast<uint16_t>(length));
}

int CChunk::SetFile(CCPFileIO* file)
{
    if (file == nullptr)
        return kMissingArgument;
    mFile = file;
    return file->GetStatus() == 0 ? 0 : kFileNotOpen;
}

// A length of 300 is stored as the bytes 1 and 44, since 1 * 256 + 44 = 300.
int CChunk::Write()
{
    if (mFile == nullptr)
        return kMissingArgument;
    std::memcpy(mHeader, mId, sizeof mId);
    mHeader[4] = static_cast<unsigned char>(mLength >> 8);
    mHeader[5] = static_cast<unsigned char>(mLength & 0xff);
    if (mFile->Write(mHeader, 4, 1) != 0 || mFile->Write(mHeader + 4, 2, 1) != 0 ||
        mFile->Write(mPayload, mLength, 1) != 0)
        return kWriteFailed;
    return 0;
}

// A record with another id is still consumed whole, so the next Read starts at the following
// record.
int CChunk::Read(const char* expectedId)
{
    if (mFile == nullptr || expectedId == nullptr)
        return kMissingArgument;
    if (mFile->Read(mHeader, 4, 1) < 1)
        return kShortRead;
    char expected[4];
    copyId(expected, expectedId);
    mIdMatches = std::memcmp(mHeader, expected, sizeof expected) == 0;

    if (mFile->Read(mHeader + 4, 2, 1) < 1)
        return kShortRead;
    const unsigned length = (static_cast<unsigned>(mHeader[4]) << 8) | mHeader[5];
    // Checked before the payload is read, because a larger length would run past the buffer.
    if (length > kMaxPayload)
        return kShortRead;
    mLength = static_cast<uint16_t>(length);
    // An empty payload is no read at all, so it cannot come up short.
    if (mLength > 0 && mFile->Read(mPayload, mLength, 1) < 1)
        return kShortRead;
    return 0;
}

int CChunk::GetStringValue(char* buffer)
{
    return GetStringValue(buffer, kMaxPayload + 1);
}

int CChunk::GetStringValue(char* buffer, size_t size)
{
    if (buffer == nullptr)
        return kMissingArgument;
    if (size == 0)
        return 0;
    // With size 4, the payload "Piano" arrives as "Pia" and a NUL.
    const size_t copied = mLength < size ? mLength : size - 1;
    std::memcpy(buffer, mPayload, copied);
    buffer[copied] = '\0';
    return 0;
}

int CChunk::GetIntValue(int* value)
{
    if (value == nullptr)
        return kMissingArgument;
    mPayload[mLength] = '\0';
    // What sscanf("%d") takes, without its overflow: a number outside the int
    // range counts as none.
    const char* p = mPayload;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (*p < '0' || *p > '9')
        return 0;
    long long number = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        number = number * 10 + (*p - '0');
        // One more than INT_MAX passes here so that "-2147483648" can be read; the range check
        // after the sign refuses the positive 2147483648.
        if (number > static_cast<long long>(INT_MAX) + 1)
            return 0;
    }
    if (negative)
        number = -number;
    if (number < INT_MIN || number > INT_MAX)
        return 0;
    *value = static_cast<int>(number);
    return 0;
}

void CChunk::Flush()
{
    if (mFile != nullptr)
        mFile->Flush();
}
