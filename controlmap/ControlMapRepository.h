#pragma once
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include "controlmap/ControlMap.h"
#include "controlmap/RefCountedSingleton.h"
#include "controlmap/XmlFiles.h"

class ControlMapClient;

class ControlMapNotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ControlMapAlreadyExists : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The process-wide store of controller configurations, by name. It reads the
// control folder once, keeps every change in memory and writes everything
// back (files, removals, the default's name) when it is destroyed, that is
// when the last plug-in instance lets go of it. Held through
// RefCountedSingleton<ControlMapRepository>.
class ControlMapRepository {
public:
    using Configurations = std::map<juce::String, ControlMap>;

    static constexpr const char* kControlMapFileFilter = "*.xml";
    static constexpr const char* kMapRepositoryFile = "configurations.props";
    static constexpr const char* kDefaultMapName = "default";
    // Longest name, in UTF-8 bytes, that becomes a file name.
    static constexpr int kMaxNameBytes = 200;

    ControlMapRepository() = default;
    virtual ~ControlMapRepository();
    ControlMapRepository(const ControlMapRepository&) = delete;
    ControlMapRepository& operator=(const ControlMapRepository&) = delete;

    // Loads the folder once, when it exists as a directory.
    void init(const juce::File& folder);
    bool isInitialised() const { return mInitialised; }
    void load();
    // Writes the folder; the destructor runs it. Nothing when never initialised.
    void saveAll();

    const juce::File& getSaveDirectory() const { return mSaveFolder; }
    void setSaveDirectory(const juce::File& folder) { mSaveFolder = folder; }

    // The configuration every client gets for a name that does not exist:
    // id -1, empty name, never saved.
    static ControlMap* getEmptyMap();
    static void clearStaticData();

    ControlMap* getDefault();
    void setDefault(const juce::String& name);
    bool exists(const juce::String& name) const { return mConfigurations.count(name) != 0; }
    // Never null: the empty configuration when the name does not exist.
    ControlMap* get(const juce::String& name);
    // The first configuration in name order with this id, or null.
    ControlMap* getById(int id);
    juce::StringArray getConfigNames() const;
    juce::String getConfigName(int id) const;
    int getConfigId(int position) const;
    std::set<int> getBusyIds() const;
    int takeAvailableId();

    // Throws ControlMapAlreadyExists; the configuration's id is released from
    // the reservations either way.
    void add(const juce::String& name, const ControlMap& configuration);
    void add(ControlMap& configuration);
    void add(const Configurations& configurations);
    // Throws ControlMapNotFound.
    void update(const juce::String& name, const ControlMap& configuration);
    void remove(const juce::String& name);
    void clear();

    // A name that can become a file name directly inside the folder.
    static bool isPlainName(const juce::String& name) { return whyNotPlain(name) == nullptr; }
    // Why a name cannot become such a file name, for the user; null when it can.
    static const char* whyNotPlain(const juce::String& name);

    // A configuration read from a file that was not one of ours (unparseable,
    // another root) or whose id another file kept is left on disk as it is
    // until a client changes it.
    void markChanged(const ControlMap* configuration);

    juce::CriticalSection& getLock() { return mLock; }

    // The live clients, guarded by the client lock: a removal moves every
    // client on the removed configuration, and a table change reaches every
    // client on its configuration.
    std::vector<ControlMapClient*>& getClients() { return mClients; }

private:
    juce::File fileFor(const juce::String& name) const;
    // The pairs of "configurations.props" added to values; malformed also
    // when its root is not JUCE's properties element.
    XmlFiles::Read readProperties(juce::StringPairArray& values) const;
    void writeProperties(const juce::StringPairArray& values) const;

    juce::File mSaveFolder;
    Configurations mConfigurations;
    Configurations::iterator mDefault = mConfigurations.end();
    juce::Array<juce::File> mPendingDeletions;
    std::set<int> mReservedIds;
    juce::CriticalSection mLock;
    bool mInitialised = false;
    std::set<juce::String> mLeftAsFound;
    std::vector<ControlMapClient*> mClients;
};

using ControlMapRepositorySingleton = RefCountedSingleton<ControlMapRepository>;
