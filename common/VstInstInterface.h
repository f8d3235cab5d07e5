#pragma once
#include "platform/VstAbi.h"

class PluginSpecific;

// The instrument as the editor's widgets see it. The editor's adapter holds a
// pointer to this and nothing else of the plug-in, so the slot order is part of
// the contract with the widget framework.
class VstInstInterface {
public:
    virtual ~VstInstInterface() = default;

    // Values: the automated setter also tells the host for host-visible ids.
    virtual void setParameter(VstInt32 id, float value) = 0;
    virtual void setParameterAutomated(VstInt32 id, float value) = 0;
    virtual float getParameter(VstInt32 id) = 0;
    virtual void setIntParameter(int id, int value) = 0;
    virtual int getIntParameter(int id) = 0;

    // The on-screen keyboard plays through this (velocity 0 = note off).
    virtual void TraitEvenement(int note, int velocity, int channel) = 0;

    // Texts in one buffer of the plug-in, valid until the next call of either.
    virtual const char* ParamToValue(int id) = 0;
    virtual const char* ParamName(int id) = 0;

    // MIDI learn and whether an id may be given to a controller (1 or 0).
    virtual void startMidiLearn(int id) = 0;
    virtual void stopMidiLearn() = 0;
    virtual int TestParametreMidi(int id) = 0;
    virtual int getEtatLed(int /*index*/) { return 0; }

    // Host edit gestures and window size, answered by the host.
    virtual bool beginEdit(VstInt32 id) = 0;
    virtual bool endEdit(VstInt32 id) = 0;
    virtual bool sizeWindow(VstInt32 width, VstInt32 height) = 0;
    virtual bool getVendorString(char* text) = 0;
    virtual bool getHostVendorString(char* text) = 0;
    virtual PluginSpecific* getPluginSpecific() = 0;
};
