#pragma once
// Widgets -> plug-in: values, names and value texts, notes, host edit
// gestures and the MIDI control operations. The base forwards to the
// plug-in's VstInstInterface; the editor's subclass overrides most of it and
// supplies the MIDI control operations.

#include "controlmap/ControlMapEntry.h"
#include "common/VstInstInterface.h"
#include "platform/VstguiTypes.h"

class GuiInterface;
class AAssignableComponent;
class APanel;
// Cable patching is not used by this instrument: the type stays opaque.
class CableConnectionManager;

class InstrumentInterface {
public:
    explicit InstrumentInterface(VstInstInterface* instrument) : instrument(instrument) {}
    virtual ~InstrumentInterface() = default;
    InstrumentInterface(const InstrumentInterface&) = delete;
    InstrumentInterface& operator=(const InstrumentInterface&) = delete;

    virtual void setGuiInterface(GuiInterface* gui) { guiInterface = gui; }
    virtual GuiInterface* getGuiInterface() { return guiInterface; }
    virtual void setConnectionManager(CableConnectionManager* manager) { connectionManager = manager; }
    virtual CableConnectionManager* getConnectionManager() { return connectionManager; }

    virtual void setParameter(int id, float value) { instrument->setParameterAutomated(id, value); }
    virtual void setIntParameter(int id, int value) { instrument->setIntParameter(id, value); }
    virtual float getParameter(int id) { return instrument->getParameter(id); }
    virtual int getIntParameter(int id) { return instrument->getIntParameter(id); }
    // Whether the edited voice slots disagree on id; the base has one value.
    virtual void getMultiParameter(int id, float& value, bool& mixed)
    {
        mixed = false;
        value = instrument->getParameter(id);
    }
    virtual int getEtatLed(int index) { return instrument->getEtatLed(index); }
    virtual void sendNoteOn(int note, int velocity, int channel)
    {
        instrument->TraitEvenement(note, velocity, channel);
    }
    virtual void sendNoteOff(int note, int channel) { instrument->TraitEvenement(note, 0, channel); }
    // Both texts live in one plug-in buffer until the next call of either.
    virtual const char* ParamName(long id) { return instrument->ParamName(static_cast<int>(id)); }
    virtual const char* ParamToValue(long id) { return instrument->ParamToValue(static_cast<int>(id)); }
    virtual bool setFrameSize(int width, int height) { return instrument->sizeWindow(width, height); }
    virtual bool isMidiControlable(int id) { return instrument->TestParametreMidi(id) != 0; }
    virtual void startMidiLearn(int id) { instrument->startMidiLearn(id); }
    virtual void stopMidiLearn(int id) { instrument->stopMidiLearn(); }

    // MIDI control of a parameter: the editor's subclass runs them on the
    // instance's control map.
    virtual void assignControl(Type type, int controlId, int parameter) = 0;
    virtual void clearControl(int parameter) = 0;
    virtual Type getControlType(int parameter) = 0;
    virtual int getControlId(int parameter) = 0;
    virtual void setControlMin(float value) = 0;
    virtual void setControlMax(float value) = 0;
    virtual float getControlMin(Type type, int controlId, int parameter) = 0;
    virtual float getControlMax(Type type, int controlId, int parameter) = 0;
    virtual bool isLearningControl() = 0;
    virtual void startLearningControl(int parameter) = 0;
    virtual void stopLearningControl(int parameter) = 0;
    virtual void openLearnWindow(AAssignableComponent* component, int parameter) = 0;
    virtual void openLearnWindow(APanel* panel, CPoint where, int parameter) = 0;
    virtual void closeLearnWindow() = 0;

    // The host by its vendor text: 1 to 6 for the hosts of kHostPrefixes, else 0.
    virtual int getHost();
    virtual int getKnobMode() { return 2; }
    virtual bool isParameterAutomatable(int id) { return false; }
    virtual void beginParameterAutomated(int id) { instrument->beginEdit(id); }
    virtual void endParameterAutomated(int id) { instrument->endEdit(id); }
    // Whether widgets show their value tooltip on hover and on press.
    virtual bool controlPopupOnMouseOver() { return true; }
    virtual bool controlPopupOnMouseClic() { return true; }

protected:
    GuiInterface* guiInterface = nullptr;
    VstInstInterface* instrument;
    CableConnectionManager* connectionManager = nullptr;
};
