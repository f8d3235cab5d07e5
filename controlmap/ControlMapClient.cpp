#include "controlmap/ControlMapClient.h"

#include <algorithm>

juce::CriticalSection gControlMapClientMutex;

ControlMapClient::ControlMapClient() : mRepository(ControlMapRepositorySingleton::getInstance())
{
    const juce::ScopedLock lock(gControlMapClientMutex);
    mRepository->getClients().push_back(this);
}

ControlMapClient::~ControlMapClient()
{
    const juce::ScopedLock lock(gControlMapClientMutex);
    auto& clients = mRepository->getClients();
    clients.erase(std::remove(clients.begin(), clients.end(), this), clients.end());
}

template <typename Change>
void ControlMapClient::changeTable(Change change)
{
    change(*mCurrent);
    mRepository->markChanged(mCurrent);
    for (ControlMapClient* client : mRepository->getClients())
        if (client->mCurrent == mCurrent && client->mWorking != nullptr)
            change(*client->mWorking);
}

void ControlMapClient::processControl(Type type, int id, float value)
{
    const juce::ScopedTryLock lock(gControlMapClientMutex);
    if (lock.isLocked() && mWorking != nullptr)
        mWorking->processControl(type, id, value);
}

void ControlMapClient::processMapping(ControlMapHandler* handler)
{
    const juce::ScopedTryLock lock(gControlMapClientMutex);
    if (lock.isLocked() && mWorking != nullptr)
        mWorking->processMapping(handler);
}

void ControlMapClient::learn(Type type, int id, float value)
{
    const juce::ScopedTryLock lock(gControlMapClientMutex);
    if (!lock.isLocked() || mWorking == nullptr)
        return;
    if (!isLearning() || mLearntParameter < 0 || id == mLearntControlId ||
        mWorking->hasEntry(type, id, mLearntParameter))
        return;
    // With the queue full the controller stays unlearnt, so moving it again
    // queues it then.
    if (mWorking->getQueue().isFull())
        return;
    mWorking->requestForAssignment(type, id, mLearntParameter, value);
    mRequestQueued.store(true, std::memory_order_release);
    mLearntControlId = id;
    mLearntType = type;
}

void ControlMapClient::handleAssignmentRequest()
{
    if (!mRequestQueued.load(std::memory_order_acquire))
        return;
    const juce::ScopedLock lock(gControlMapClientMutex);
    mRequestQueued.store(false, std::memory_order_relaxed);
    if (mWorking == nullptr)
        return;
    ControlMap::AssignmentRequest request;
    while (mWorking->takeAssignmentRequest(request)) {
        changeTable([&](ControlMap& map) { map.addEntry(request.type, request.id, request.parameter); });
        // Only this instance's parameter glides to the value that taught it.
        const juce::ScopedLock mapLock(gControlMapMutex);
        mWorking->processControl(request.type, request.id, request.value);
    }
}

void ControlMapClient::setLearntParameter(int parameter)
{
    const juce::ScopedLock lock(gControlMapClientMutex);
    if (mCurrent == nullptr)
        return;
    mLearntParameter = parameter;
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
    if (mLearntType == Type::none || mLearntControlId < 0) {
        (max ? mDefaultMax : mDefaultMin) = value;
        return;
    }
    const Type type = mLearntType;
    const int id = mLearntControlId;
    const int parameter = mLearntParameter;
    changeTable([=](ControlMap& map) {
        if (max)
            map.setMax(type, id, parameter, value);
        else
            map.setMin(type, id, parameter, value);
    });
}

void ControlMapClient::assign(Type type, int id, int parameter)
{
    const juce::ScopedLock lock(gControlMapClientMutex);
    if (mCurrent == nullptr)
        return;
    changeTable([=](ControlMap& map) { map.addEntry(type, id, parameter); });
    mLearntControlId = id;
    mLearntType = type;
}

void ControlMapClient::clear(int parameter)
{
    const juce::ScopedLock lock(gControlMapClientMutex);
    if (mCurrent == nullptr)
        return;
    changeTable([=](ControlMap& map) { map.removeParameter(parameter); });
    mLearntControlId = -1;
    mLearntType = Type::none;
}

void ControlMapClient::load(int id)
{
    const juce::ScopedLock lock(gControlMapClientMutex);
    ControlMap* configuration = mRepository->getById(id);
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
    load(name);
}

void ControlMapClient::duplicate(const juce::String& name)
{
    const juce::ScopedLock lock(gControlMapClientMutex);
    const int id = mRepository->takeAvailableId();
    ControlMap copy = mCurrent != nullptr ? *mCurrent : *ControlMapRepository::getEmptyMap();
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
    if (mCurrent != nullptr && mRepository->exists(mCurrent->getName()))
        mRepository->update(mCurrent->getName(), *mCurrent);
}

void ControlMapClient::setCurrent(ControlMap* configuration)
{
    auto working = std::make_unique<ControlMap>(*configuration);
    mCurrent = configuration;
    mWorking = std::move(working);
}
