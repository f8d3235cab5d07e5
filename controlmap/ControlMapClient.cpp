/*
 * Connects one plug-in instance to a configuration that several instances may share. mCurrent
 * points to the shared configuration and mWorking is this instance's own copy, the one the audio
 * calls use. Table changes hold gControlMapClientMutex and go through changeTable, which repeats
 * them on the working copy of each client using that configuration. Audio calls only try the
 * instance lock; when it is taken, values and learn events are kept for catchUp. Learnt
 * assignments wait in the working copy until handleAssignmentRequest applies them. Locks nest in
 * the order client mutex, instance lock, map mutex.
 */
#include "controlmap/ControlMapClient.h"

#include <algorithm>
#include <cstring>
#include <thread>

juce::CriticalSection gControlMapClientMutex;

namespace {

// Marks the word as occupied: even type 0, id 0 and value 0.0 then pack to something other than 0,
// which stands for no kept event.
constexpr std::uint64_t kKeptLearn = std::uint64_t{1} << 63;

std::uint64_t packLearn(Type type, int id, float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // A whole event fits one atomic word, so a reader never sees half of it. Type value 1, id 7
    // and value 1.0 (bits 0x3F800000) pack to 0x800100073F800000. The id keeps its low 16 bits.
    return kKeptLearn | (static_cast<std::uint64_t>(type) & 3) << 48 | (static_cast<std::uint64_t>(id) & 0xffff) << 32 |
           bits;
}

void unpackLearn(std::uint64_t packed, Type& type, int& id, float& value)
{
    const auto bits = static_cast<std::uint32_t>(packed);
    std::memcpy(&value, &bits, sizeof value);
    type = static_cast<Type>((packed >> 48) & 3);
    id = static_cast<int>((packed >> 32) & 0xffff);
}

}  // namespace

void ControlMapClient::InstanceLock::lock()
{
    // The waiting form, for callers that may block; processControl, processMapping and learn call
    // tryLock once and go on.
    while (!tryLock())
        std::this_thread::yield();
}

ControlMapClient::ControlMapClient() : mRepository(ControlMapRepositorySingleton::getInstance())
{
    const juce::ScopedLock lock(gControlMapClientMutex);
    // Registered under the client lock because changeTable and remove walk this list.
    mRepository->getClients().push_back(this);
}

ControlMapClient::~ControlMapClient()
{
    const juce::ScopedLock lock(gControlMapClientMutex);
    auto& clients = mRepository->getClients();
    // After this no other client's change can reach the instance.
    clients.erase(std::remove(clients.begin(), clients.end(), this), clients.end());
}

template <typename Change>
void ControlMapClient::changeTable(Change change)
{
    // The caller holds the client lock, which keeps the list and every mCurrent still. The change
    // runs once on the shared configuration and once per working copy, so it must give the same
    // result each time.
    change(*mCurrent);
    mRepository->markChanged(mCurrent);
    for (ControlMapClient* client : mRepository->getClients()) {
        if (client->mCurrent != mCurrent || client->mWorking == nullptr)
            continue;
        // Held for one client at a time, so an instance's audio calls are kept out only while its
        // own copy changes.
        const InstanceScope held(client->mInstanceLock);
        change(*client->mWorking);
    }
}

void ControlMapClient::processControl(Type type, int id, float value)
{
    if (!mInstanceLock.tryLock()) {
        // The value is not lost: the next audio call that gets the lock applies it through
        // catchUp.
        mKeptValues.put(type, id, value);
        return;
    }
    // Kept values are older than this one and must go in first, or they would overwrite the newer
    // target.
    catchUp();
    if (mWorking != nullptr)
        mWorking->processControl(type, id, value);
    mInstanceLock.unlock();
}

void ControlMapClient::processMapping(ControlMapHandler* handler)
{
    // Skips one smoothing step; the targets stay in the table and the glide goes on at the next
    // call.
    if (!mInstanceLock.tryLock())
        return;
    // Released on the way out whatever the handler does.
    struct Release {
        InstanceLock& lock;
        ~Release() { lock.unlock(); }
    } release{mInstanceLock};
    catchUp();
    if (mWorking != nullptr)
        mWorking->processMapping(handler);
}

void ControlMapClient::learn(Type type, int id, float value)
{
    if (!mInstanceLock.tryLock()) {
        // There is one place, so a later learn event replaces one still waiting.
        mKeptLearn.store(packLearn(type, id, value), std::memory_order_release);
        return;
    }
    catchUp();
    learnHeld(type, id, value);
    mInstanceLock.unlock();
}

// A learn event first: it came with a controller message whose value follows.
void ControlMapClient::catchUp()
{
    // Read first: a kept learn event is rare, and this runs at every controller.
    const std::uint64_t kept = mKeptLearn.load(std::memory_order_relaxed) != 0
                                   ? mKeptLearn.exchange(0, std::memory_order_acq_rel)
                                   : 0;
    // The exchange took the word and cleared it in one step, so an event is handled once.
    if (kept != 0) {
        Type type = Type::none;
        int id = -1;
        float value = 0.0f;
        unpackLearn(kept, type, id, value);
        learnHeld(type, id, value);
    }
    mKeptValues.take([this](Type type, int id, float value) {
        if (mWorking != nullptr)
            mWorking->processControl(type, id, value);
    });
}

void ControlMapClient::learnHeld(Type type, int id, float value)
{
    if (mWorking == nullptr)
        return;
    // Skips a controller that was just learnt or already drives the parameter, so turning one knob
    // queues one request instead of one per message.
    if (!isLearning() || mLearntParameter < 0 || id == mLearntControlId ||
        mWorking->hasEntry(type, id, mLearntParameter))
        return;
    // With the queue full the controller stays unlearnt, so moving it again
    // queues it then.
    if (mWorking->getQueue().isFull())
        return;
    mWorking->requestForAssignment(type, id, mLearntParameter, value);
    // Set after the push, so whoever sees the flag also finds the request in the queue.
    mRequestQueued.store(true, std::memory_order_release);
    mLearntControlId = id;
    mLearntType = type;
}

void ControlMapClient::handleAssignmentRequest()
{
    // Costs one atomic read when nothing was learnt, so frequent calls do not take the client
    // lock.
    if (!mRequestQueued.load(std::memory_order_acquire))
        return;
    const juce::ScopedLock lock(gControlMapClientMutex);
    // Cleared before the queue is emptied: a request that arrives meanwhile sets the flag again
    // and is picked up by the next call at the latest.
    mRequestQueued.store(false, std::memory_order_relaxed);
    if (mWorking == nullptr)
        return;
    ControlMap::AssignmentRequest request;
    while (mWorking->takeAssignmentRequest(request)) {
        // The request came from this instance's queue, but the mapping goes to all instances on
        // the configuration.
        changeTable([&](ControlMap& map) { map.addEntry(request.type, request.id, request.parameter); });
        // Only this instance's parameter glides to the value that taught it.
        const InstanceScope held(mInstanceLock);
        mWorking->processControl(request.type, request.id, request.value);
    }
}

void ControlMapClient::setLearntParameter(int parameter)
{
    const juce::ScopedLock lock(gControlMapClientMutex);
    if (mCurrent == nullptr)
        return;
    const InstanceScope held(mInstanceLock);
    mLearntParameter = parameter;
    // Starts from the parameter's present controller, so moving that one asks for nothing. An
    // unmapped parameter gives -1 and none.
    mLearntControlId = mCurrent->getControlId(parameter);
    mLearntType = mCurrent->getControlType(parameter);
}

Type ControlMapClient::getControlType(int parameter) const
{
    return mCurrent == nullptr ? Type::none : mCurrent->getControlType(parameter);
}

int ControlMapClient::getControlId(int parameter) const
{
    return mCurrent == nullptr ? -1 : mCurrent->getControlId(parameter);
}

float ControlMapClient::getMin(Type type, int id, int parameter) const
{
    // Without a complete mapping the answer is the default bound, the same one setLearntBound
    // stores when no controller is learnt.
    if (mCurrent == nullptr || type == Type::none || id < 0 || parameter < 0)
        return mDefaultMin;
    return mCurrent->getMin(type, id, parameter);
}

float ControlMapClient::getMax(Type type, int id, int parameter) const
{
    if (mCurrent == nullptr || type == Type::none || id < 0 || parameter < 0)
        return mDefaultMax;
    return mCurrent->getMax(type, id, parameter);
}

ControlMapClient::Learnt ControlMapClient::learnt() const
{
    // Copies the three fields together, since learnHeld may change type and id from the audio
    // thread between single reads.
    const InstanceScope held(mInstanceLock);
    return {mLearntType, mLearntControlId, mLearntParameter};
}

float ControlMapClient::getMin() const
{
    const Learnt state = learnt();
    return getMin(state.type, state.id, state.parameter);
}

float ControlMapClient::getMax() const
{
    const Learnt state = learnt();
    return getMax(state.type, state.id, state.parameter);
}

void ControlMapClient::setMin(float value)
{
    setLearntBound(false, value);
}

void ControlMapClient::setMax(float value)
{
    setLearntBound(true, value);
}

void ControlMapClient::setLearntBound(bool max, float value)
{
    const juce::ScopedLock lock(gControlMapClientMutex);
    if (mCurrent == nullptr)
        return;
    // A copy, so the instance lock is free again when changeTable takes it.
    const Learnt state = learnt();
    if (state.type == Type::none || state.id < 0) {
        (max ? mDefaultMax : mDefaultMin) = value;
        return;
    }
    changeTable([=](ControlMap& map) {
        if (max)
            map.setMax(state.type, state.id, state.parameter, value);
        else
            map.setMin(state.type, state.id, state.parameter, value);
    });
}

void ControlMapClient::assign(Type type, int id, int parameter)
{
    const juce::ScopedLock lock(gControlMapClientMutex);
    if (mCurrent == nullptr)
        return;
    changeTable([=](ControlMap& map) { map.addEntry(type, id, parameter); });
    const InstanceScope held(mInstanceLock);
    // Counts the assigned controller as learnt, so learnHeld passes over its next movement.
    mLearntControlId = id;
    mLearntType = type;
}

void ControlMapClient::clear(int parameter)
{
    const juce::ScopedLock lock(gControlMapClientMutex);
    if (mCurrent == nullptr)
        return;
    changeTable([=](ControlMap& map) { map.removeParameter(parameter); });
    const InstanceScope held(mInstanceLock);
    // Forgetting the id lets the same controller be learnt again; otherwise learnHeld would skip
    // it as already known.
    mLearntControlId = -1;
    mLearntType = Type::none;
}

void ControlMapClient::load(int id)
{
    const juce::ScopedLock lock(gControlMapClientMutex);
    ControlMap* configuration = mRepository->getById(id);
    // An unknown id selects the empty map instead of keeping the former configuration.
    setCurrent(configuration != nullptr ? configuration : ControlMapRepository::getEmptyMap());
}

void ControlMapClient::load(const juce::String& name)
{
    const juce::ScopedLock lock(gControlMapClientMutex);
    setCurrent(mRepository->get(name));
}

int ControlMapClient::getCurrentId() const
{
    const juce::ScopedLock lock(gControlMapClientMutex);
    return mCurrent == nullptr ? -1 : mCurrent->getId();
}

bool ControlMapClient::isCurrent(const ControlMap& configuration) const
{
    return mCurrent != nullptr && configuration.getId() == mCurrent->getId();
}

ControlMap* ControlMapClient::getDefault()
{
    // The answer is null when there is no repository as well as when it has no default.
    ControlMapRepository* repository = ControlMapRepositorySingleton::getInstanceWithoutReference();
    return repository == nullptr ? nullptr : repository->getDefault();
}

bool ControlMapClient::currentIsSaveable() const
{
    return mCurrent != nullptr && mRepository->exists(mCurrent->getName());
}

void ControlMapClient::create(const juce::String& name)
{
    const juce::ScopedLock lock(gControlMapClientMutex);
    const int id = mRepository->takeAvailableId();
    mRepository->add(name, ControlMap(id, name));
    // The map handed to add was a temporary, so the one to use is looked up by name. load takes
    // the client lock again, which is re-entrant.
    load(name);
}

void ControlMapClient::duplicate(const juce::String& name)
{
    const juce::ScopedLock lock(gControlMapClientMutex);
    const int id = mRepository->takeAvailableId();
    ControlMap copy = mCurrent != nullptr ? *mCurrent : *ControlMapRepository::getEmptyMap();
    // The copy brings the source's id and name along. isCurrent and isDefault compare ids, so the
    // duplicate would pass for its source without a new one.
    copy.setId(id);
    copy.setName(name);
    mRepository->add(name, copy);
    load(name);
}

void ControlMapClient::remove()
{
    const juce::ScopedLock lock(gControlMapClientMutex);
    if (mCurrent == nullptr)
        return;
    ControlMap* const removed = mCurrent;
    std::vector<ControlMapClient*> users;
    // Collected before the removal, while mCurrent still tells who uses the configuration. The
    // client lock stays held until each of them has a replacement.
    for (ControlMapClient* client : mRepository->getClients())
        if (client->mCurrent == removed)
            users.push_back(client);
    mRepository->remove(removed->getName());
    ControlMap* next = mRepository->getDefault();
    if (next == nullptr)
        next = ControlMapRepository::getEmptyMap();
    for (ControlMapClient* client : users)
        client->setCurrent(next);
}

void ControlMapClient::setDefault()
{
    if (mCurrent != nullptr)
        mRepository->setDefault(mCurrent->getName());
}

bool ControlMapClient::isDefault(const ControlMap& configuration) const
{
    const ControlMap* defaultMap = mRepository->getDefault();
    return defaultMap != nullptr && defaultMap->getId() == configuration.getId();
}

void ControlMapClient::save()
{
    // Does nothing for a configuration the repository does not list, the same test as
    // currentIsSaveable.
    if (mCurrent != nullptr && mRepository->exists(mCurrent->getName()))
        mRepository->update(mCurrent->getName(), *mCurrent);
}

void ControlMapClient::setCurrent(ControlMap* configuration)
{
    // The configuration must not be null. The copy is made before the instance lock is taken, so
    // audio calls are shut out only for the two pointer changes. Requests still queued in the old
    // copy go with it.
    auto working = std::make_unique<ControlMap>(*configuration);
    {
        const InstanceScope held(mInstanceLock);
        mCurrent = configuration;
        mWorking.swap(working);
    }
    // The copy given up is freed outside the lock.
}
