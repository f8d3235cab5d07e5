/*
 * Puts locking, a name, an id and file storage around one mapping table. Changes and range reads
 * take gControlMapMutex and pass straight to the table, while processControl, processMapping and
 * getParameterValues reach it without the lock. A learnt assignment takes a detour:
 * requestForAssignment only queues it, and handleAssignmentRequest later changes the table under
 * the lock.
 */
#include "controlmap/ControlMap.h"

#include "controlmap/XmlFiles.h"

// Re-entrant, as juce::CriticalSection is: handleAssignmentRequest holds it while addEntry takes
// it again.
juce::CriticalSection gControlMapMutex;

ControlMap::ControlMap(int id, const juce::String& name) : mId(id), mName(name)
{
}

float ControlMap::getMin(Type type, int id, int parameter) const
{
    const juce::ScopedLock lock(gControlMapMutex);
    return mTable.getMin(type, id, parameter);
}

float ControlMap::getMax(Type type, int id, int parameter) const
{
    const juce::ScopedLock lock(gControlMapMutex);
    return mTable.getMax(type, id, parameter);
}

void ControlMap::setMin(Type type, int id, int parameter, float value)
{
    const juce::ScopedLock lock(gControlMapMutex);
    mTable.setMin(type, id, parameter, value);
}

void ControlMap::setMax(Type type, int id, int parameter, float value)
{
    const juce::ScopedLock lock(gControlMapMutex);
    mTable.setMax(type, id, parameter, value);
}

void ControlMap::addEntry(Type type, int id, int parameter)
{
    const juce::ScopedLock lock(gControlMapMutex);
    // With the parameter removed first, the table's addEntry cannot take its early return for an
    // existing mapping, so assigning the same controller again resets a range of 0.2..0.8 to 0..1.
    mTable.removeParameter(parameter);
    mTable.addEntry(type, id, parameter);
}

void ControlMap::removeParameter(int parameter)
{
    const juce::ScopedLock lock(gControlMapMutex);
    mTable.removeParameter(parameter);
}

void ControlMap::removeEntry(Type type, int id, int parameter)
{
    const juce::ScopedLock lock(gControlMapMutex);
    mTable.removeEntry(type, id, parameter);
}

void ControlMap::clear()
{
    const juce::ScopedLock lock(gControlMapMutex);
    mTable.clear();
}

void ControlMap::getParameterValues(const ControlEvent& event, ParameterCommand* commands, int capacity,
                                    int& count) const
{
    mTable.getParameterValues(event, commands, capacity, count);
}

void ControlMap::processControl(Type type, int id, float value)
{
    mTable.processControl(type, id, value);
}

void ControlMap::processMapping(ControlMapHandler* handler)
{
    mTable.processMapping(handler);
}

void ControlMap::requestForAssignment(Type type, int id, int parameter, float value)
{
    // Touches the queue and not the table, so it needs no lock. The result of push is ignored;
    // ControlMapClient asks isFull beforehand.
    mQueue.push({type, id, parameter, value});
}

void ControlMap::handleAssignmentRequest()
{
    AssignmentRequest request;
    while (mQueue.pop(request)) {
        // Held across both steps: no other thread's change comes between the
        // assignment and the value that taught it.
        const juce::ScopedLock lock(gControlMapMutex);
        // The entry must exist before the value arrives, or the value would miss it. The value
        // goes to every parameter of that controller, not just the new one.
        addEntry(request.type, request.id, request.parameter);
        processControl(request.type, request.id, request.value);
    }
}

void ControlMap::load(const juce::File& file)
{
    read(file);
}

bool ControlMap::read(const juce::File& file)
{
    // Parsed before the lock is taken, so other threads do not wait for the disk.
    const std::unique_ptr<juce::XmlElement> root = XmlFiles::parse(file);
    if (root == nullptr)
        return false;
    const juce::ScopedLock lock(gControlMapMutex);
    if (root->hasAttribute(kMainMapNameAttribute))
        mName = root->getStringAttribute(kMainMapNameAttribute);
    if (root->hasAttribute(kMainMapIDAttribute))
        mId = XmlFiles::readInt(*root, kMainMapIDAttribute);
    if (root->getTagName() != kMainMapTag)
        return false;
    // Root and table share the tag "map"; the table is the child whose name is also "map". Its
    // entries join those already here, as nothing is cleared first, and a root without such a
    // child still counts as read.
    for (const auto* child : root->getChildIterator())
        if (child->getTagName() == kMapTag && child->getStringAttribute(kMapNameAttribute) == kDefaultMapName)
            mTable.load(*child);
    return true;
}

void ControlMap::save(const juce::File& file)
{
    juce::XmlElement root(kMainMapTag);
    {
        const juce::ScopedLock lock(gControlMapMutex);
        root.setAttribute(kMainMapNameAttribute, mName);
        root.setAttribute(kMainMapIDAttribute, mId);
        auto* inner = root.createNewChildElement(kMapTag);
        inner->setAttribute(kMapNameAttribute, kDefaultMapName);
        mTable.save(*inner);
    }
    // The tree is a complete copy by now, so the file is written with the lock released.
    XmlFiles::write(root, file);
}
