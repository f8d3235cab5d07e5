#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include <juce_core/juce_core.h>

#include "controlmap/ControlMap.h"
#include "controlmap/ControlMapRepository.h"
#include "controlmap/LatestControlValues.h"
#include "controlmap/MidiNRPNHandler.h"

// The process-wide client lock: which configuration each client uses, and
// every table change made through a client. Taken before an instance's own
// lock, the repository lock or the map lock, never after. The user-interface
// side only: the audio thread never touches it.
extern juce::CriticalSection gControlMapClientMutex;

// One plug-in instance's view of the configurations: which one it uses, the
// state of MIDI learn, the audio thread's controller and mapping passes, the
// editor's assignment operations and the learn menu's configuration commands.
//
// Keys, parameters and ranges of a configuration are shared by every instance
// using it; the smoothing state and the learn queue are the instance's own.
// So each client runs its audio passes on a private copy of its current
// configuration, and a table change made through any client is applied to the
// stored configuration and to the copies of every client using it.
//
// The audio passes of one instance never meet another instance's lock: the
// private copy and the learn state are guarded by the instance's own lock,
// which the user-interface thread holds only while it changes them. The audio
// thread only tries it; what it cannot do then is kept (the latest value of
// each controller, the latest learn event) and done by its next pass.
class ControlMapClient {
public:
    ControlMapClient();
    ~ControlMapClient();
    ControlMapClient(const ControlMapClient&) = delete;
    ControlMapClient& operator=(const ControlMapClient&) = delete;

    // ---- Audio thread: one try of the instance's own lock ---------------------
    // While the lock is busy the value is kept and applied by the next pass.
    void processControl(Type type, int id, float value);
    // Applies what was kept, then one smoothing pass; a pass that finds the
    // lock busy is skipped (the next one carries on).
    void processMapping(ControlMapHandler* handler);
    // While learning: queues the learnt parameter's assignment to a controller
    // it does not follow yet, once per controller moved. While the lock is
    // busy the latest such event is kept for the next pass.
    void learn(Type type, int id, float value);

    // ---- User-interface thread ----------------------------------------------
    // Applies the learnt assignments; takes the lock only when one is queued.
    void handleAssignmentRequest();
    void setLearntParameter(int parameter);
    int getLearntParameter() const { return mLearntParameter; }
    Type getControlType(int parameter) const;
    int getControlId(int parameter) const;
    // The mapping's bound for a valid controller and parameter (0.0 / 1.0
    // without such a mapping); otherwise the default min / max.
    float getMin(Type type, int id, int parameter) const;
    float getMax(Type type, int id, int parameter) const;
    float getMin() const;
    float getMax() const;
    // The learnt mapping's bound, or the default when there is none.
    void setMin(float value);
    void setMax(float value);
    // The parameter follows (type, id) with a fresh range 0..1.
    void assign(Type type, int id, int parameter);
    void clear(int parameter);

    bool isLearning() const { return mLearning.load(std::memory_order_relaxed); }
    void setLearning(bool learning) { mLearning.store(learning, std::memory_order_relaxed); }

    // ---- Configurations -------------------------------------------------------
    // By id (the first in name order) or by name; the shared empty
    // configuration when there is none.
    void load(int id);
    void load(const juce::String& name);
    // The current configuration's id; -1 before the first load.
    int getCurrentId() const;
    const ControlMap* getCurrent() const { return mCurrent; }
    bool isCurrent(const ControlMap& configuration) const;
    ControlMap* getControlMap(const juce::String& name) const { return mRepository->get(name); }
    int getConfigCount() const { return static_cast<int>(mRepository->getConfigNames().size()); }
    juce::StringArray getConfigNames() const { return mRepository->getConfigNames(); }
    // The repository's default configuration, or null (also without a repository).
    static ControlMap* getDefault();
    bool currentIsSaveable() const;
    // A new empty configuration, made current; throws ControlMapAlreadyExists.
    void create(const juce::String& name);
    // A copy of the current configuration under a new name and id, made
    // current; throws ControlMapAlreadyExists.
    void duplicate(const juce::String& name);
    // Removes the current configuration; every client on it moves to the new
    // default, or to the empty configuration. Throws ControlMapNotFound.
    void remove();
    void setDefault();
    bool isDefault(const ControlMap& configuration) const;
    void save();

private:
    // Held by at most one thread; the user-interface side spins (its holders
    // only change a table copy or the learn state), the audio side only tries.
    class InstanceLock {
    public:
        bool tryLock() { return !mHeld.exchange(true, std::memory_order_acquire); }
        void lock();
        void unlock() { mHeld.store(false, std::memory_order_release); }

    private:
        std::atomic<bool> mHeld{false};
    };
    class InstanceScope {
    public:
        explicit InstanceScope(InstanceLock& lock) : mLock(lock) { mLock.lock(); }
        ~InstanceScope() { mLock.unlock(); }
        InstanceScope(const InstanceScope&) = delete;
        InstanceScope& operator=(const InstanceScope&) = delete;

    private:
        InstanceLock& mLock;
    };

    struct Learnt {
        Type type;
        int id;
        int parameter;
    };
    // The learn state as one whole (the audio thread's learn changes it).
    Learnt learnt() const;
    // Audio thread, holding the instance lock: what was kept while it was busy.
    void catchUp();
    void learnHeld(Type type, int id, float value);
    void setLearntBound(bool max, float value);
    // Makes the configuration current, with a fresh private copy. The caller
    // holds the client lock.
    void setCurrent(ControlMap* configuration);
    // Applies a table change to the current configuration and to the copies
    // of every client on it. The caller holds the client lock.
    template <typename Change>
    void changeTable(Change change);

    int mLearntParameter = -1;
    int mLearntControlId = -1;
    Type mLearntType = Type::none;
    float mDefaultMin = 0.0f;
    float mDefaultMax = 1.0f;
    ControlMap* mCurrent = nullptr;
    std::unique_ptr<ControlMap> mWorking;
    std::atomic<bool> mLearning{false};
    std::atomic<bool> mRequestQueued{false};
    ControlMapRepositorySingleton::Ptr mRepository;
    mutable InstanceLock mInstanceLock;
    LatestControlValues mKeptValues;
    // A learn event that found the lock busy: kKeptLearn | type << 48 | id << 32 | value bits; 0 for none.
    std::atomic<std::uint64_t> mKeptLearn{0};
};

// Each instance's MIDI control object: its NRPN/RPN decoder and its client.
class ControlManager : public MidiNRPNHandler {
public:
    explicit ControlManager(MidiNRPNListener* listener) : MidiNRPNHandler(listener) {}
    virtual ~ControlManager() = default;
    ControlMapClient& getClient() { return mClient; }

private:
    ControlMapClient mClient;
};
