#include "controlmap/ControlMapRepository.h"

#include "controlmap/XmlFiles.h"

#include <algorithm>

namespace {

// JUCE's names in its XML properties files.
const char* const kPropertiesTag = "PROPERTIES";
const char* const kValueTag = "VALUE";
const char* const kNameAttribute = "name";
const char* const kValueAttribute = "val";

juce::CriticalSection gEmptyMapLock;
ControlMap* sEmptyMap = nullptr;

}  // namespace

ControlMapRepository::~ControlMapRepository()
{
    saveAll();
    mConfigurations.clear();
    clearStaticData();
}

ControlMap* ControlMapRepository::getEmptyMap()
{
    const juce::ScopedLock lock(gEmptyMapLock);
    if (sEmptyMap == nullptr)
        sEmptyMap = new ControlMap(-1, juce::String());
    return sEmptyMap;
}

void ControlMapRepository::clearStaticData()
{
    const juce::ScopedLock lock(gEmptyMapLock);
    delete sEmptyMap;
    sEmptyMap = nullptr;
}

const char* ControlMapRepository::whyNotPlain(const juce::String& name)
{
    // An empty name's file ".xml" would come back as a configuration named ".xml".
    if (name.isEmpty())
        return "the name is empty";
    if (name == "." || name == "..")
        return "\".\" and \"..\" stand for folders, not files";
    if (name.containsChar('/') || name.containsChar('\\'))
        return "a name cannot contain \"/\" or \"\\\"";
    // The file and its temporary sibling must fit the 255-byte file-name limit.
    static_assert(kMaxNameBytes == 200, "the text below names the limit");
    if (static_cast<int>(name.getNumBytesAsUTF8()) > kMaxNameBytes)
        return "a name can be at most 200 bytes long (in UTF-8)";
    return nullptr;
}

juce::File ControlMapRepository::fileFor(const juce::String& name) const
{
    return mSaveFolder.getChildFile(name + ".xml");
}

XmlFiles::Read ControlMapRepository::readProperties(juce::StringPairArray& values) const
{
    // The layout of JUCE's XML properties file, read here through the checked
    // door rather than by JUCE's PropertiesFile, which opens whatever lies at
    // the name.
    std::unique_ptr<juce::XmlElement> root;
    const XmlFiles::Read result = XmlFiles::read(mSaveFolder.getChildFile(kMapRepositoryFile), root);
    if (result != XmlFiles::Read::parsed)
        return result;
    if (!root->hasTagName(kPropertiesTag))
        return XmlFiles::Read::malformed;
    for (const auto* value : root->getChildWithTagNameIterator(kValueTag)) {
        const juce::String name = value->getStringAttribute(kNameAttribute);
        if (name.isEmpty())
            continue;
        const auto* inner = value->getFirstChildElement();
        values.set(name, inner != nullptr ? inner->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                          : value->getStringAttribute(kValueAttribute));
    }
    return result;
}

void ControlMapRepository::writeProperties(const juce::StringPairArray& values) const
{
    juce::XmlElement root(kPropertiesTag);
    for (int i = 0; i < values.size(); ++i) {
        auto* value = root.createNewChildElement(kValueTag);
        value->setAttribute(kNameAttribute, values.getAllKeys()[i]);
        // As JUCE's properties file keeps a value that reads as XML.
        if (auto inner = juce::parseXML(values.getAllValues()[i]))
            value->addChildElement(inner.release());
        else
            value->setAttribute(kValueAttribute, values.getAllValues()[i]);
    }
    XmlFiles::write(root, mSaveFolder.getChildFile(kMapRepositoryFile));
}

void ControlMapRepository::init(const juce::File& folder)
{
    if (mInitialised || !folder.isDirectory())
        return;
    mSaveFolder = folder;
    load();
    mInitialised = true;
}

void ControlMapRepository::load()
{
    const juce::ScopedLock lock(mLock);
    mConfigurations.clear();
    mDefault = mConfigurations.end();
    mLeftAsFound.clear();

    struct Found {
        juce::String name;
        ControlMap configuration;
        bool ours;
        bool ownName;  // the name inside is the file's: no copy under another name
    };
    std::vector<Found> found;
    // Hidden files included: a configuration named ".a" lives in ".a.xml".
    for (const juce::File& file : mSaveFolder.findChildFiles(juce::File::findFiles, false, kControlMapFileFilter)) {
        if (!file.hasFileExtension("xml"))
            continue;
        // The file's name before ".xml": the file ".xml" has none.
        const juce::String name = file.getFileName().dropLastCharacters(4);
        if (!isPlainName(name) ||
            std::any_of(found.begin(), found.end(), [&](const Found& f) { return f.name == name; }))
            continue;
        ControlMap configuration(-1, juce::String());
        const bool ours = configuration.read(file);
        const bool ownName = configuration.getName() == name;
        configuration.setName(name);
        found.push_back({name, configuration, ours, ownName});
    }

    juce::StringPairArray properties(true);
    readProperties(properties);
    const juce::String defaultName = properties[kDefaultMapName];

    // Two files naming one id (a copy saved under another name): the one the
    // musician had keeps it, since songs name it by that id; the default comes
    // first, then a file carrying its own name, then name order, whatever
    // order the folder lists them in. Newcomers take free ids only once every
    // file kept its own, in memory only, and are written when a client
    // changes them.
    const auto rank = [&](const Found& f) { return f.name == defaultName ? 0 : f.ownName ? 1 : 2; };
    std::sort(found.begin(), found.end(),
              [&](const Found& a, const Found& b) { return rank(a) != rank(b) ? rank(a) < rank(b) : a.name < b.name; });
    std::vector<Found*> newcomers;
    for (Found& f : found) {
        if (getBusyIds().count(f.configuration.getId()) != 0) {
            newcomers.push_back(&f);
            continue;
        }
        add(f.name, f.configuration);
        if (!f.ours)
            mLeftAsFound.insert(f.name);
    }
    for (Found* f : newcomers) {
        f->configuration.setId(takeAvailableId());
        add(f->name, f->configuration);
        mLeftAsFound.insert(f->name);
    }
    setDefault(defaultName);
}

void ControlMapRepository::saveAll()
{
    if (mSaveFolder == juce::File())
        return;
    for (const juce::File& file : mPendingDeletions)
        if (file.existsAsFile())
            file.deleteFile();
    mPendingDeletions.clear();
    for (const auto& [name, configuration] : mConfigurations) {
        if (!isPlainName(name) || mLeftAsFound.count(name) != 0)
            continue;
        ControlMap copy = configuration;
        copy.save(fileFor(name));
    }
    // Keys already in the file stay. A file that is not ours (not a regular
    // file, too large, no access, not a properties file) is left as it is.
    juce::StringPairArray properties(true);
    const XmlFiles::Read read = readProperties(properties);
    if (read != XmlFiles::Read::parsed && read != XmlFiles::Read::missing)
        return;
    if (mDefault != mConfigurations.end())
        properties.set(kDefaultMapName, mDefault->first);
    writeProperties(properties);
}

ControlMap* ControlMapRepository::getDefault()
{
    return mDefault == mConfigurations.end() ? nullptr : &mDefault->second;
}

void ControlMapRepository::setDefault(const juce::String& name)
{
    const auto found = mConfigurations.find(name);
    if (found != mConfigurations.end())
        mDefault = found;
}

ControlMap* ControlMapRepository::get(const juce::String& name)
{
    const auto found = mConfigurations.find(name);
    return found == mConfigurations.end() ? getEmptyMap() : &found->second;
}

ControlMap* ControlMapRepository::getById(int id)
{
    for (auto& [name, configuration] : mConfigurations)
        if (configuration.getId() == id)
            return &configuration;
    return nullptr;
}

juce::StringArray ControlMapRepository::getConfigNames() const
{
    juce::StringArray names;
    for (const auto& [name, configuration] : mConfigurations)
        names.add(name);
    return names;
}

juce::String ControlMapRepository::getConfigName(int id) const
{
    for (const auto& [name, configuration] : mConfigurations)
        if (configuration.getId() == id)
            return name;
    return {};
}

int ControlMapRepository::getConfigId(int position) const
{
    if (position < 0 || position >= static_cast<int>(mConfigurations.size()))
        return -1;
    return std::next(mConfigurations.begin(), position)->second.getId();
}

std::set<int> ControlMapRepository::getBusyIds() const
{
    std::set<int> busy = mReservedIds;
    for (const auto& [name, configuration] : mConfigurations)
        busy.insert(configuration.getId());
    return busy;
}

int ControlMapRepository::takeAvailableId()
{
    const juce::ScopedLock lock(mLock);
    const std::set<int> busy = getBusyIds();
    int id = 0;
    while (busy.count(id) != 0)
        ++id;
    mReservedIds.insert(id);
    return id;
}

void ControlMapRepository::add(const juce::String& name, const ControlMap& configuration)
{
    const juce::ScopedLock lock(mLock);
    mReservedIds.erase(configuration.getId());
    if (exists(name))
        throw ControlMapAlreadyExists("could not add configuration, already exists");
    mConfigurations.emplace(name, configuration);
}

void ControlMapRepository::add(ControlMap& configuration)
{
    const juce::ScopedLock lock(mLock);
    configuration.setId(takeAvailableId());
    add(configuration.getName(), configuration);
}

void ControlMapRepository::add(const Configurations& configurations)
{
    const juce::ScopedLock lock(mLock);
    for (const auto& [name, configuration] : configurations)
        add(name, configuration);
}

void ControlMapRepository::update(const juce::String& name, const ControlMap& configuration)
{
    const juce::ScopedLock lock(mLock);
    const auto found = mConfigurations.find(name);
    if (found == mConfigurations.end())
        throw ControlMapNotFound("could not save configuration, does not exists");
    found->second = configuration;
    mReservedIds.erase(configuration.getId());
    mLeftAsFound.erase(name);
}

void ControlMapRepository::remove(const juce::String& name)
{
    const juce::ScopedLock lock(mLock);
    const auto found = mConfigurations.find(name);
    if (found == mConfigurations.end())
        throw ControlMapNotFound("could not remove configuration, does not exists");
    if (isPlainName(found->second.getName()))
        mPendingDeletions.add(fileFor(found->second.getName()));
    if (found == mDefault) {
        auto next = std::next(found);
        if (next == mConfigurations.end())
            next = mConfigurations.begin();
        mDefault = next == found ? mConfigurations.end() : next;
    }
    mLeftAsFound.erase(name);
    mConfigurations.erase(found);
}

void ControlMapRepository::clear()
{
    mConfigurations.clear();
    mDefault = mConfigurations.end();
    mLeftAsFound.clear();
}

void ControlMapRepository::markChanged(const ControlMap* configuration)
{
    if (configuration != nullptr)
        mLeftAsFound.erase(configuration->getName());
}
