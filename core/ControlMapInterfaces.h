#pragma once
#include <memory>
#include <string>

// The client through which the plug-in feeds controller values to the
// instance's control map and gets mapped values back. Until the control-map
// subsystem provides its own manager (createControlManager), every instance
// gets a client with no map: queries give zero and changes do nothing.

#include "controlmap/ControlMapEntry.h"
#include "controlmap/MidiNRPNHandler.h"

// The configuration the repository offers by default.
struct ControlMapInfo {
    std::string name;
    int id = -1;
};

// One instance's access to the control-map repository and to its current map.
// Any operation may throw; the plug-in catches around every call.
class ControlMapClient {
public:
    virtual ~ControlMapClient() = default;

    // Repository: initialise it once on the configuration folder; its default
    // map (false when it holds none).
    virtual void initRepository(const std::string& folder) = 0;
    virtual bool getDefault(ControlMapInfo& info) = 0;

    // Current map: by name or by the id kept in the programme's last word; an
    // unknown one gives the repository's empty map.
    virtual void load(const std::string& name) = 0;
    virtual void load(int id) = 0;
    virtual bool hasMap() const = 0;
    virtual int currentMapId() const = 0;

    // Audio thread: these only try their lock and skip their work when busy.
    virtual void processMapping(ControlMapHandler* handler) = 0;
    virtual void processControl(Type type, int number, float value) = 0;
    virtual void learn(Type type, int number, float value) = 0;

    // MIDI learn, driven by the editor.
    virtual bool isLearning() const = 0;
    virtual void setLearntParameter(int id) = 0;
    virtual int assign(Type type, int number, int id) = 0;
    virtual int clear(int id) = 0;
    virtual void setMin(float value) = 0;
    virtual void setMax(float value) = 0;
    virtual float getMin(Type type, int number, int id) = 0;
    virtual float getMax(Type type, int number, int id) = 0;
};

// Owned by each instance: the decoder on the instance and its client.
class ControlManager {
public:
    explicit ControlManager(MidiNRPNListener* listener) : nrpn_(listener) {}
    virtual ~ControlManager() = default;
    MidiNRPNHandler& getNRPNHandler() { return nrpn_; }
    virtual ControlMapClient& getClient() = 0;

private:
    MidiNRPNHandler nrpn_;
};

// A client with no map: what every instance has until the control-map
// subsystem supplies its own.
class NoMapControlClient : public ControlMapClient {
public:
    void initRepository(const std::string&) override {}
    bool getDefault(ControlMapInfo&) override { return false; }
    void load(const std::string&) override {}
    void load(int) override {}
    bool hasMap() const override { return false; }
    int currentMapId() const override { return -1; }
    void processMapping(ControlMapHandler*) override {}
    void processControl(Type, int, float) override {}
    void learn(Type, int, float) override {}
    bool isLearning() const override { return false; }
    void setLearntParameter(int) override {}
    int assign(Type, int, int) override { return 0; }
    int clear(int) override { return 0; }
    void setMin(float) override {}
    void setMax(float) override {}
    float getMin(Type, int, int) override { return 0.0f; }
    float getMax(Type, int, int) override { return 0.0f; }
};

// The instance's control manager. This is the one place the control-map
// subsystem changes to give instances real maps.
std::unique_ptr<ControlManager> createControlManager(MidiNRPNListener* listener);

// Replaces what createControlManager makes (null restores the default); used by
// tests to put a recording client behind an instance.
using ControlManagerFactory = std::unique_ptr<ControlManager> (*)(MidiNRPNListener* listener);
void setControlManagerFactory(ControlManagerFactory factory);
