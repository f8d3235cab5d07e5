/*
 * Stands in for the two sides a control talks to, so tests can check which calls were made and in
 * what order. Each double turns a call into a line of text: the plug-in and the instrument keep
 * their own lists, while receptors append to a list the test supplies. Answers come from public
 * fields that a test sets beforehand. The plug-in also remembers automated values, so a control
 * that sends one reads it back on its next query. Tests usually compare whole lines, so changing
 * the wording of a log line breaks them.
 */
#pragma once
// Doubles of both ends of the parameter binding: a plug-in that records every
// VstInstInterface call, an instrument interface that records the MIDI control
// operations, and a receptor that records what the fan-out hands it.

#include "widgets/GuiInterface.h"
#include "widgets/InstrumentInterface.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace widgets_test {

// %g keeps six significant digits and drops trailing zeros: 1.0f becomes "1", 0.5f "0.5" and one
// sixth "0.166667". Floats that differ beyond that look equal in a log, so compare the values
// themselves when exactness matters.
inline std::string num(float v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", v);
    return text;
}

// Answers like the plug-in: names and value texts share one 64-byte buffer.
class RecordingPlugin : public VstInstInterface {
public:
    void setParameter(VstInt32 id, float value) override
    {
        // Logged but not stored: getParameter goes on answering what it did before. Only
        // setParameterAutomated changes values.
        log("setParameter " + std::to_string(id) + " " + num(value));
    }
    void setParameterAutomated(VstInt32 id, float v) override
    {
        log("setParameterAutomated " + std::to_string(id) + " " + num(v));
        values[id] = v;
    }
    float getParameter(VstInt32 id) override
    {
        log("getParameter " + std::to_string(id));
        const auto found = values.find(id);
        // An id that was never set answers the shared default. Using find rather than [] keeps the
        // query from adding an entry.
        return found != values.end() ? found->second : value;
    }
    void setIntParameter(int id, int v) override
    {
        log("setIntParameter " + std::to_string(id) + " " + std::to_string(v));
    }
    int getIntParameter(int id) override
    {
        log("getIntParameter " + std::to_string(id));
        return intValue;
    }
    void TraitEvenement(int note, int velocity, int channel) override
    {
        log("TraitEvenement " + std::to_string(note) + " " + std::to_string(velocity) + " " + std::to_string(channel));
    }
    const char* ParamToValue(int id) override
    {
        log("ParamToValue " + std::to_string(id));
        // The next ParamToValue or ParamName call overwrites this text, so a caller that needs
        // both must copy the first one before asking for the second.
        std::snprintf(buffer, sizeof(buffer), "value %d", id);
        return buffer;
    }
    const char* ParamName(int id) override
    {
        log("ParamName " + std::to_string(id));
        const auto named = names.find(id);
        if (named != names.end())
            std::snprintf(buffer, sizeof(buffer), "%s", named->second.c_str());
        else
            std::snprintf(buffer, sizeof(buffer), "name %d", id);
        return buffer;
    }
    void startMidiLearn(int id) override { log("startMidiLearn " + std::to_string(id)); }
    void stopMidiLearn() override { log("stopMidiLearn"); }
    int TestParametreMidi(int id) override
    {
        log("TestParametreMidi " + std::to_string(id));
        return midiControlable;
    }
    int getEtatLed(int index) override
    {
        log("getEtatLed " + std::to_string(index));
        return led;
    }
    bool beginEdit(VstInt32 id) override
    {
        log("beginEdit " + std::to_string(id));
        return true;
    }
    bool endEdit(VstInt32 id) override
    {
        log("endEdit " + std::to_string(id));
        return true;
    }
    bool sizeWindow(VstInt32 width, VstInt32 height) override
    {
        log("sizeWindow " + std::to_string(width) + " " + std::to_string(height));
        // The request is only logged; a test sets sizeAnswer to false to play a host that refuses.
        return sizeAnswer;
    }
    bool getVendorString(char* text) override
    {
        std::strcpy(text, "Orvana");
        return true;
    }
    bool getHostVendorString(char* text) override
    {
        log("getHostVendorString");
        // strncpy pads a shorter name with zeros up to 127 bytes, so the caller's buffer must have
        // room for that many, however short the name is.
        std::strncpy(text, hostVendor.c_str(), 127);
        return true;
    }
    PluginSpecific* getPluginSpecific() override { return nullptr; }

    void log(const std::string& line) { calls.push_back(line); }

    // What the host and the engine would see: every call but the questions.
    std::vector<std::string> edits() const
    {
        // Filters by how a line starts, since rfind with position 0 matches only there. Queries
        // starting with "get", "Param" or "Test" drop out; beginEdit, endEdit, sizeWindow and the
        // MIDI learn calls stay. A new query with another prefix would count as an edit.
        std::vector<std::string> found;
        for (const std::string& call : calls)
            if (call.rfind("get", 0) != 0 && call.rfind("Param", 0) != 0 && call.rfind("Test", 0) != 0)
                found.push_back(call);
        return found;
    }

    // Grows in call order until a test clears it, usually after setting up.
    std::vector<std::string> calls;
    std::map<int, float> values;       // what was set; others answer value
    std::map<int, std::string> names;  // others are "name <id>"
    float value = 0.625f;
    int intValue = 0;
    int midiControlable = 1;
    int led = 0;
    bool sizeAnswer = true;
    std::string hostVendor;
    char buffer[64] = {};
};

// The base forwarding with the MIDI control operations recorded.
class RecordingInstrument : public InstrumentInterface {
public:
    explicit RecordingInstrument(VstInstInterface* plugin) : InstrumentInterface(plugin) {}

    void assignControl(Type type, int controlId, int parameter) override
    {
        // The type is logged as its enum number, so reordering Type changes the expected lines.
        log("assignControl " + std::to_string(static_cast<int>(type)) + " " + std::to_string(controlId) + " " +
            std::to_string(parameter));
    }
    void clearControl(int parameter) override { log("clearControl " + std::to_string(parameter)); }
    Type getControlType(int parameter) override { return Type::none; }
    int getControlId(int parameter) override { return -1; }
    void setControlMin(float value) override { log("setControlMin " + num(value)); }
    void setControlMax(float value) override { log("setControlMax " + num(value)); }
    float getControlMin(Type, int, int) override { return 0.0f; }
    float getControlMax(Type, int, int) override { return 1.0f; }
    bool isLearningControl() override { return learning; }
    // Only logs; isLearningControl keeps answering the learning field, which a test switches by
    // hand.
    void startLearningControl(int parameter) override { log("startLearningControl " + std::to_string(parameter)); }
    void stopLearningControl(int parameter) override { log("stopLearningControl " + std::to_string(parameter)); }
    void openLearnWindow(AAssignableComponent*, int parameter) override
    {
        log("openLearnWindow " + std::to_string(parameter));
    }
    void openLearnWindow(APanel*, CPoint where, int parameter) override
    {
        // The word "at" sets this overload apart from the one above, which logs just the
        // parameter.
        log("openLearnWindow at " + std::to_string(where.h) + "," + std::to_string(where.v) + " " +
            std::to_string(parameter));
    }
    void closeLearnWindow() override { log("closeLearnWindow"); }
    int getKnobMode() override { return knobMode; }
    void getMultiParameter(int id, float& value, bool& differ) override
    {
        // The value takes the ordinary getParameter route, while differ is simply the scripted
        // mixed flag.
        value = getParameter(id);
        differ = mixed;
    }
    bool controlPopupOnMouseOver() override { return popupOnHover; }
    bool controlPopupOnMouseClic() override { return popupOnClick; }

    void log(const std::string& line) { calls.push_back(line); }

    std::vector<std::string> calls;
    bool learning = false;
    int knobMode = 2;
    bool mixed = false;  // the edited voice slots differ
    bool popupOnHover = true;
    bool popupOnClick = true;
};

// Several receptors may share one list; the name at the start of each line then shows who was
// told, and in which order.
class RecordingReceptor : public AParameterReceptor {
public:
    RecordingReceptor(std::string name, std::vector<std::string>& heard) : name(std::move(name)), heard(heard) {}
    void setParameter(int id, float value) override
    {
        heard.push_back(name + " " + std::to_string(id) + "=" + num(value));
    }
    void setIntParameter(int id, int value) override
    {
        heard.push_back(name + " int " + std::to_string(id) + "=" + std::to_string(value));
    }
    void setHighlight(float value) override { heard.push_back(name + " highlight " + num(value)); }

private:
    std::string name;
    // A reference to the caller's list, which must outlive the receptor.
    std::vector<std::string>& heard;
};

}  // namespace widgets_test
