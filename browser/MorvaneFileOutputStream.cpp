/*
 * Passes JUCE's stream calls on to a CCPFileIO, keeping its own byte count and a failure flag that
 * is never reset.
 */
#include "browser/MorvaneFileOutputStream.h"

#include "presets/CCPFileIO.h"

#include <algorithm>
#include <climits>

void MorvaneFileOutputStream::flush()
{
    mFile->Flush();
}

juce::int64 MorvaneFileOutputStream::getPosition()
{
    long position = 0;
    // The file interface knows positions of reads only; a write counts its own.
    return mFile->GetPos(&position) == 0 ? static_cast<juce::int64>(position) : mWritten;
}

bool MorvaneFileOutputStream::write(const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0 && !mFailed) {
        // Write takes an int length, so larger data goes in parts: 3,000,000,000 bytes become
        // 2,147,483,647 and 852,516,353.
        const int block = static_cast<int>(std::min<size_t>(size, INT_MAX));
        if (mFile->Write(bytes, block, 1) != 0) {
            mFailed = true;
            break;
        }
        bytes += block;
        size -= static_cast<size_t>(block);
        mWritten += block;
    }
    return !mFailed;
}
