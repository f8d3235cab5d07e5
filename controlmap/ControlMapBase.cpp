/*
 * Holds the mappings twice over: a multimap from controller (type, id) to its entries, and an
 * index from parameter to controller. Calls that start from a controller walk the multimap, and
 * those that start from a parameter go through the index, so each change must update both. A
 * controller value passes through in two stages: processControl stores it as a target in the
 * controller's entries, then repeated processMapping calls move each entry towards its target and
 * report the values. save and load turn the multimap into XML and back, and load rebuilds the
 * index through addEntry.
 */
#include "controlmap/ControlMapBase.h"

#include "controlmap/XmlFiles.h"
#include "common/NumberText.h"

// What getKey answers for an unmapped parameter; ControlMapClient takes an id below 0 to mean that
// there is no controller.
const ControlKey ControlMapBase::kNullKey{Type::none, -1};

namespace {

// Nine significant digits bring every float back exactly.
juce::String rangeText(float value)
{
    return juce::String(NumberText::general(static_cast<double>(value), 9));
}

// Unknown text or a missing attribute gives none. load does not drop such entries but files them
// under (none, id).
Type typeFromText(const juce::String& text)
{
    if (text == ControlMapBase::kTypeAttributes[static_cast<int>(Type::cc)])
        return Type::cc;
    if (text == ControlMapBase::kTypeAttributes[static_cast<int>(Type::nrpn)])
        return Type::nrpn;
    return Type::none;
}

const char* typeText(Type type)
{
    const int index = static_cast<int>(type);
    // The range check keeps a value outside the enumeration from indexing past the three names; it
    // is written as "none".
    return index >= 0 && index <= 2 ? ControlMapBase::kTypeAttributes[index] : ControlMapBase::kTypeAttributes[0];
}

}  // namespace

ControlKey ControlMapBase::getKey(int parameter) const
{
    const auto found = mParameterIndex.find(parameter);
    return found == mParameterIndex.end() ? kNullKey : found->second;
}

bool ControlMapBase::hasEntry(Type type, int id, int parameter) const
{
    // The index answers this without a walk through the controller's entries.
    const auto found = mParameterIndex.find(parameter);
    return found != mParameterIndex.end() && found->second == ControlKey(type, id);
}

ControlMapBase::Entries::iterator ControlMapBase::findEntry(Type type, int id, int parameter)
{
    // Entries under one key stay in the order they were added. With parameters 3 and 9 under one
    // controller, parameter -1 finds the entry of 3, parameter 9 the second entry, and parameter 5
    // gives end().
    auto [first, last] = mEntries.equal_range({type, id});
    if (parameter < 0)
        return first == last ? mEntries.end() : first;
    for (auto it = first; it != last; ++it)
        if (it->second.getParameter() == parameter)
            return it;
    return mEntries.end();
}

ControlMapBase::Entries::const_iterator ControlMapBase::findEntry(Type type, int id, int parameter) const
{
    // The cast is sound because the other form only searches and changes nothing.
    return const_cast<ControlMapBase*>(this)->findEntry(type, id, parameter);
}

float ControlMapBase::getMin(Type type, int id, int parameter) const
{
    const auto it = findEntry(type, id, parameter);
    return it == mEntries.end() ? 0.0f : it->second.getMin();
}

float ControlMapBase::getMax(Type type, int id, int parameter) const
{
    const auto it = findEntry(type, id, parameter);
    return it == mEntries.end() ? 1.0f : it->second.getMax();
}

void ControlMapBase::setMin(Type type, int id, int parameter, float value)
{
    // Without such an entry the value is dropped; setting a bound never creates a mapping.
    const auto it = findEntry(type, id, parameter);
    if (it != mEntries.end())
        it->second.setMin(value);
}

void ControlMapBase::setMax(Type type, int id, int parameter, float value)
{
    const auto it = findEntry(type, id, parameter);
    if (it != mEntries.end())
        it->second.setMax(value);
}

void ControlMapBase::addEntry(Type type, int id, int parameter, float min, float max)
{
    // Takes the parameter away from its former controller. If parameter 12 moved from controller 7
    // to 74 without this, the index would name 74 while the entry under 7 went on driving it.
    removeParameter(parameter);
    ControlMapEntry entry(parameter);
    entry.setRange(min, max);
    // A multimap inserts after the entries already under an equal key.
    mEntries.insert({{type, id}, entry});
    mParameterIndex[parameter] = {type, id};
}

void ControlMapBase::addEntry(Type type, int id, int parameter)
{
    // An existing mapping keeps its range and its smoothing state.
    if (hasEntry(type, id, parameter))
        return;
    removeParameter(parameter);
    mEntries.insert({{type, id}, ControlMapEntry(parameter)});
    mParameterIndex[parameter] = {type, id};
}

void ControlMapBase::removeEntry(Type type, int id, int parameter)
{
    auto [first, last] = mEntries.equal_range({type, id});
    for (auto it = first; it != last;) {
        if (parameter < 0 || it->second.getParameter() == parameter) {
            // The index goes first, because the parameter is read from the entry about to be
            // erased.
            mParameterIndex.erase(it->second.getParameter());
            // Erasing from a multimap invalidates only the erased element, so last stays usable
            // and erase returns the next position.
            it = mEntries.erase(it);
        } else {
            ++it;
        }
    }
}

void ControlMapBase::removeParameter(int parameter)
{
    const auto found = mParameterIndex.find(parameter);
    // The key travels by value: removeEntry erases the very index element that found points to.
    if (found != mParameterIndex.end())
        removeEntry(found->second.first, found->second.second, parameter);
}

void ControlMapBase::clear()
{
    mEntries.clear();
    mParameterIndex.clear();
}

int ControlMapBase::compare(const ControlMapBase& other) const
{
    // Tables of 3 and 5 entries give -2. At equal sizes any difference gives -1, so the result
    // tells same from different but is no ordering.
    if (mEntries.size() != other.mEntries.size())
        return static_cast<int>(mEntries.size()) - static_cast<int>(other.mEntries.size());
    // One direction is enough: the sizes match and a parameter occurs only once per table, so
    // finding each entry in the other table leaves nothing over there. Order under a key and
    // smoothing state do not count.
    for (const auto& [key, entry] : mEntries) {
        const auto it = other.findEntry(key.first, key.second, entry.getParameter());
        if (it == other.mEntries.end() || !(it->second.getMin() == entry.getMin()) ||
            !(it->second.getMax() == entry.getMax()))
            return -1;
    }
    return 0;
}

void ControlMapBase::getParameterValues(const ControlEvent& event, ParameterCommand* commands, int capacity,
                                        int& count) const
{
    // Set before the search, so an unmapped controller reports 0. With three entries and a
    // capacity of 2, the first two added are written and count ends at 2.
    count = 0;
    auto [first, last] = mEntries.equal_range({event.type, event.id});
    for (auto it = first; it != last && count < capacity; ++it)
        commands[count++] = {it->second.getParameter(), it->second.getValue(event.value)};
}

void ControlMapBase::processControl(Type type, int id, float value)
{
    auto [first, last] = mEntries.equal_range({type, id});
    for (auto it = first; it != last; ++it)
        it->second.processTargetValue(value);
}

void ControlMapBase::processMapping(ControlMapHandler* handler)
{
    // The smoothing step stands left of the && on purpose: with the handler test first, a null
    // handler would stop the glides.
    for (auto& [key, entry] : mEntries)
        if (entry.processSmoothedValue() && handler != nullptr)
            handler->handleControl(entry.getParameter(), entry.getSmoothedValue());
}

void ControlMapBase::save(juce::XmlElement& parent) const
{
    // No increment here, because the inner loop always moves on by at least one entry. Equal keys
    // are neighbours in the multimap, so parameters 3 and 9 under controller 7 and 12 under 74
    // become two "control" elements, the first with two entries.
    for (auto it = mEntries.begin(); it != mEntries.end();) {
        const ControlKey key = it->first;
        auto* control = new juce::XmlElement(kControlTag);
        control->setAttribute(kTypeAttribute, typeText(key.first));
        control->setAttribute(kControlIdAttribute, key.second);
        for (; it != mEntries.end() && it->first == key; ++it) {
            auto* entry = control->createNewChildElement(kEntryTag);
            entry->setAttribute(kEntryParameterAttribute, it->second.getParameter());
            entry->setAttribute(kEntryMinAttribute, rangeText(it->second.getMin()));
            entry->setAttribute(kEntryMaxAttribute, rangeText(it->second.getMax()));
        }
        // The parent element owns the new one from here on.
        parent.addChildElement(control);
    }
}

void ControlMapBase::load(const juce::XmlElement& parent)
{
    for (const auto* control : parent.getChildIterator()) {
        if (control->getTagName() != kControlTag)
            continue;
        const int id = XmlFiles::readInt(*control, kControlIdAttribute);
        const Type type = typeFromText(control->getStringAttribute(kTypeAttribute));
        for (const auto* entry : control->getChildIterator()) {
            if (entry->getTagName() != kEntryTag)
                continue;
            const float min = XmlFiles::readFloat(*entry, kEntryMinAttribute);
            const float max = XmlFiles::readFloat(*entry, kEntryMaxAttribute);
            // A parameter that is already mapped moves to the controller read here, so when one is
            // listed twice the last listing wins.
            addEntry(type, id, XmlFiles::readInt(*entry, kEntryParameterAttribute), min, max);
        }
    }
}
