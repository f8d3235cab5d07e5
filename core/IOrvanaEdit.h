#pragma once
#include "platform/VstAbi.h"

class AEffEditor;
class AudioEffect;

// The editor as the plug-in reaches it: found by a dynamic cast of the effect's
// editor pointer, so an editor of another class is simply not told.
class IOrvanaEdit {
public:
    virtual ~IOrvanaEdit() = default;
    // A parameter's new value, for the widgets bound to it.
    virtual void setParameter(VstInt32 index, float value) = 0;
    virtual void sendNoteOn(int note) = 0;
    virtual void sendNoteOff(int note) = 0;
    virtual void programChanged() = 0;
    virtual void closeSoundMap() = 0;
};
