#pragma once
#include <map>

#include <juce_core/juce_core.h>

#include "controlmap/ControlMapEntry.h"

// The audio thread's way to ask for an assignment it learnt.
class ControlMapInterface {
public:
    virtual ~ControlMapInterface() = default;
    virtual void requestForAssignment(Type type, int id, int parameter, float value) = 0;
};

// A controller value as getParameterValues takes it, and what it gives.
struct ControlEvent {
    Type type = Type::none;
    int id = -1;
    float value = 0.0f;
};
struct ParameterCommand {
    int parameter = -1;
    float value = 0.0f;
};

// The mapping table of one configuration: which controllers drive which
// parameters over which range, and each mapping's smoothing state. One
// controller may drive several parameters; a parameter follows at most one
// controller. It takes no lock: its owner ControlMap does.
class ControlMapBase : public ControlMapInterface {
public:
    using Entries = std::multimap<ControlKey, ControlMapEntry>;

    static const ControlKey kNullKey;

    static constexpr const char* kControlTag = "control";
    static constexpr const char* kTypeAttribute = "type";
    static constexpr const char* kControlIdAttribute = "id";
    static constexpr const char* kTypeAttributes[] = {"none", "cc", "nrpn"};
    static constexpr const char* kEntryTag = "entry";
    static constexpr const char* kEntryParameterAttribute = "param";
    static constexpr const char* kEntryMinAttribute = "min";
    static constexpr const char* kEntryMaxAttribute = "max";

    explicit ControlMapBase(const juce::String& name) : mName(name) {}
    ~ControlMapBase() override = default;
    ControlMapBase(const ControlMapBase&) = default;
    ControlMapBase& operator=(const ControlMapBase&) = default;

    void requestForAssignment(Type, int, int, float) override {}

    const juce::String& getName() const { return mName; }
    const Entries& getEntries() const { return mEntries; }

    ControlKey getKey(int parameter) const;
    bool isMapped(int parameter) const { return mParameterIndex.count(parameter) != 0; }
    bool hasEntry(Type type, int id, int parameter) const;
    // The entry of (type, id) for the parameter; with a negative parameter the
    // controller's first entry; end() when there is none.
    Entries::iterator findEntry(Type type, int id, int parameter);
    Entries::const_iterator findEntry(Type type, int id, int parameter) const;

    // 0.0 / 1.0 without such an entry.
    float getMin(Type type, int id, int parameter) const;
    float getMax(Type type, int id, int parameter) const;
    void setMin(Type type, int id, int parameter, float value);
    void setMax(Type type, int id, int parameter, float value);

    // The reader's form: always a fresh entry with the given range.
    void addEntry(Type type, int id, int parameter, float min, float max);
    // The assignment form: nothing when the parameter already follows (type,
    // id), else a fresh entry with range 0..1.
    void addEntry(Type type, int id, int parameter);
    // A negative parameter removes every entry of the controller.
    void removeEntry(Type type, int id, int parameter);
    void removeParameter(int parameter);
    void clear();

    // 0 when both tables hold the same mappings and ranges.
    int compare(const ControlMapBase& other) const;

    // Writes one command per entry of the event's controller, at most capacity.
    virtual void getParameterValues(const ControlEvent& event, ParameterCommand* commands, int capacity,
                                    int& count) const;
    // Audio thread: every entry of the controller takes the value as target.
    virtual void processControl(Type type, int id, float value);
    // Audio thread: one smoothing step of every entry, reporting each value
    // handed out; the steps run even without a handler.
    virtual void processMapping(ControlMapHandler* handler);

    // The table's "control" elements; an empty table adds nothing.
    void save(juce::XmlElement& parent) const;
    // Adds the "control" elements' entries; entries already here stay.
    void load(const juce::XmlElement& parent);

private:
    juce::String mName;
    Entries mEntries;
    std::map<int, ControlKey> mParameterIndex;
};
