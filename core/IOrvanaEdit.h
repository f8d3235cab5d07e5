#pragma once

// The editor as the plug-in reaches it: found by a dynamic cast of the effect's
// editor pointer, so an editor of another class is simply not told.
class IOrvanaEdit {
public:
    virtual ~IOrvanaEdit() = default;
    virtual void sendNoteOn(int note) = 0;
    virtual void sendNoteOff(int note) = 0;
    virtual void programChanged() = 0;
    virtual void closeSoundMap() = 0;
};
