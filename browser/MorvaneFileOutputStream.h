#pragma once
#include <juce_core/juce_core.h>

class CCPFileIO;

// Lets JUCE's writers (the PNG writer) write through the preset library's file
// interface. The file object is the caller's and must be open for writing.
class MorvaneFileOutputStream : public juce::OutputStream {
public:
    explicit MorvaneFileOutputStream(CCPFileIO* file) : mFile(file) {}

    void flush() override;
    bool setPosition(juce::int64) override { return false; }
    juce::int64 getPosition() override;
    bool write(const void* data, size_t size) override;

    // True once a write was refused. JUCE's PNG writer ignores what write
    // answers, so the caller asks here before it keeps the file.
    bool failed() const { return mFailed; }

private:
    CCPFileIO* mFile;
    juce::int64 mWritten = 0;
    bool mFailed = false;
};
