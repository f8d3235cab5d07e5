#pragma once
#include <juce_core/juce_core.h>

#include "controlmap/CircularFifo.h"
#include "controlmap/ControlMapBase.h"

// Something that reads itself from and writes itself to a file.
class SaveableInterface {
public:
    virtual ~SaveableInterface() = default;
    virtual void load(const juce::File& file) = 0;
    virtual void save(const juce::File& file) = 0;
};

// The process-wide map lock: the user-interface threads' changes and reads of
// every configuration's table. The audio passes do not take it (see
// processControl).
extern juce::CriticalSection gControlMapMutex;

// One named MIDI controller configuration: its table, its id (kept in
// programme chunks), its name (also its file name) and the queue that carries
// assignments learnt on the audio thread to the user-interface thread.
class ControlMap : public ControlMapInterface, public SaveableInterface {
public:
    struct AssignmentRequest {
        Type type = Type::none;
        int id = -1;
        int parameter = -1;
        float value = 0.0f;
    };
    static constexpr unsigned kQueueSize = 16;
    using AssignmentQueue = CircularFifo<AssignmentRequest, kQueueSize>;

    static constexpr const char* kMainMapTag = "map";
    static constexpr const char* kMainMapNameAttribute = "name";
    static constexpr const char* kMainMapIDAttribute = "id";
    static constexpr const char* kMapTag = "map";
    static constexpr const char* kMapNameAttribute = "name";
    static constexpr const char* kDefaultMapName = "map";
    static constexpr const char* kCCMapName = "ccmap";
    static constexpr const char* kNRPNMapName = "nrpnmap";

    ControlMap(int id, const juce::String& name);
    ~ControlMap() override = default;
    ControlMap(const ControlMap&) = default;
    ControlMap& operator=(const ControlMap&) = default;

    int getId() const { return mId; }
    void setId(int id) { mId = id; }
    const juce::String& getName() const { return mName; }
    void setName(const juce::String& name) { mName = name; }
    const ControlMapBase& getTable() const { return mTable; }
    const AssignmentQueue& getQueue() const { return mQueue; }

    // Unlocked: the user-interface thread, or a caller holding the client lock.
    Type getControlType(int parameter) const { return mTable.getKey(parameter).first; }
    int getControlId(int parameter) const { return mTable.getKey(parameter).second; }
    bool hasEntry(Type type, int id, int parameter) const { return mTable.hasEntry(type, id, parameter); }
    int compare(const ControlMap& other) const { return mTable.compare(other.mTable); }

    // Blocking on the map lock.
    float getMin(Type type, int id, int parameter) const;
    float getMax(Type type, int id, int parameter) const;
    void setMin(Type type, int id, int parameter, float value);
    void setMax(Type type, int id, int parameter, float value);
    // The parameter follows (type, id) from now on, with a fresh range 0..1.
    void addEntry(Type type, int id, int parameter);
    void removeParameter(int parameter);
    void removeEntry(Type type, int id, int parameter);
    void clear();

    // Unlocked, like the table's.
    virtual void getParameterValues(const ControlEvent& event, ParameterCommand* commands, int capacity,
                                    int& count) const;
    // Audio thread, without a lock: a process-wide one would make instances
    // rendering on parallel threads lose each other's controller values. The
    // caller keeps the table still meanwhile (each instance runs them on its
    // own copy, under its own lock: ControlMapClient).
    virtual void processControl(Type type, int id, float value);
    virtual void processMapping(ControlMapHandler* handler);

    // Audio thread: queues a learnt assignment; dropped when the queue is full.
    void requestForAssignment(Type type, int id, int parameter, float value) override;
    // User-interface thread: applies every queued assignment; each parameter
    // then glides from 0 to the value that taught it.
    virtual void handleAssignmentRequest();
    // User-interface thread: the oldest queued request; false when none.
    bool takeAssignmentRequest(AssignmentRequest& request) { return mQueue.pop(request); }

    // Blocking on the map lock. A missing, unreadable or malformed file leaves
    // the configuration as it is; writing does not report failure.
    void load(const juce::File& file) override;
    void save(const juce::File& file) override;
    // load, telling whether the file was a configuration: it parsed and its
    // root is "map".
    bool read(const juce::File& file);

private:
    ControlMapBase mTable{kDefaultMapName};
    int mId;
    juce::String mName;
    AssignmentQueue mQueue;
};
