#include "core/Orvana.h"

#include <new>

#include <juce_core/juce_core.h>

#include "platform/JuceGlue.h"
#include "core/ParamIds.h"
#include "common/PluginSpecific.h"
#include "core/TunePreferences.h"
#include "presets/FileDialogService.h"
#include "presets/PresetTree.h"

namespace {

// Guards the instance count and the objects the first instance creates and the
// last one deletes; recursive, so a nested creation on the same thread is safe.
juce::CriticalSection gInstanceLock;
int gInstanceCount = 0;

}  // namespace

[[gnu::tls_model("initial-exec")]] thread_local bool oome = false;
PresetTree* Orvana::ptree = nullptr;
PluginSpecific* Orvana::mPluginSpecific = nullptr;

int Orvana::getInstanceCount()
{
    const juce::ScopedLock lock(gInstanceLock);
    return gInstanceCount;
}

AudioEffect* createOrvanaInstance(audioMasterCallback audioMaster, OrvanaOutputs outputs,
                                  const OrvanaFrontEnd& frontEnd)
{
    if (audioMaster == nullptr || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;

    oome = false;
    Orvana* instance = nullptr;
    try {
        instance = new (std::nothrow) Orvana(audioMaster, outputs, frontEnd);
    } catch (...) {
        return nullptr;  // the constructor undid its registration
    }
    if (instance == nullptr)
        return nullptr;
    if (oome) {
        delete instance;
        return nullptr;
    }
    return instance;
}

Orvana::Orvana(audioMasterCallback audioMaster, OrvanaOutputs outputs, const OrvanaFrontEnd& frontEnd)
    : AudioEffectX(audioMaster, 1, kNumHostParams), mPartOutputs(outputs == OrvanaOutputs::tenOutputs),
      mControlManager(this)
{
    // No other thread knows this instance yet: its engine is ours.
    const EngineThreadScope engineThread;
    mEngine = createOrvanaEngine(mPartOutputs);

    // The process-wide objects (framework, record, tree and its listener list,
    // preferences store and its file) are touched under the instance lock, so
    // hosts may start instances on several threads at once.
    {
        const juce::ScopedLock lock(gInstanceLock);
        if (ptree == nullptr) {
            juceInit(frontEnd.createLookAndFeel);
            FileDialogService::setWindows(frontEnd.fileDialogs);
            if (mPluginSpecific == nullptr) {
                mPluginSpecific = createOrvanaPluginSpecific();
                // Only the instance that makes the record picks the default
                // configuration; later ones get theirs from a chunk or from the
                // user. Without the folder (no installer here) nothing the
                // user sets up would ever be saved.
                try {
                    const auto repository = ControlMapRepositorySingleton::getInstance();
                    const juce::File folder = TunePreferences::getPluginDataDirectory().getChildFile(
                        juce::String(mPluginSpecific->controlFolder));
                    folder.createDirectory();
                    if (repository)
                        repository->init(folder);
                    if (const ControlMap* defaultMap = ControlMapClient::getDefault())
                        getControlMapClient().load(defaultMap->getName());
                } catch (...) {
                }
            }
            ptree = new PresetTree(mPluginSpecific);
        }
        ++gInstanceCount;
    }
    // No destructor runs for a constructor that throws: undo the registration.
    try {
        startUp(audioMaster, frontEnd);
    } catch (...) {
        {
            const juce::ScopedLock lock(gInstanceLock);
            if (ptree != nullptr)
                ptree->RemovePresetTreeListener(this);
        }
        releaseProcessObjects();
        throw;
    }
}

// Construction after the process-wide objects exist.
void Orvana::startUp(audioMasterCallback audioMaster, const OrvanaFrontEnd& frontEnd)
{
    {
        const juce::ScopedLock lock(gInstanceLock);
        ptree->AddPresetTreeListener(this);
        TunePreferences::attachStore();
        if (ptree->GetNbSessions() == 1)
            ptree->CheckRootDir();
    }

    {
        // Each editor holds the process-wide bitmap cache; hosts start instances on several threads.
        const juce::ScopedLock lock(gInstanceLock);
        setEditor(frontEnd.createEditor != nullptr ? frontEnd.createEditor(this) : nullptr);
    }
    if (editor == nullptr) {
        oome = true;
        return;
    }

    for (const ParamSection& section : kOrvanaParamSections)
        addParamSection(section);

    mPrograms = new (std::nothrow) ParamProgramme[1]();
    if (mPrograms == nullptr) {
        oome = true;
        return;
    }
    mNumPrograms = 1;
    mMasterOutputs = kMasterOutputs;
    mSampleRate = 44100.0f;

    if (audioMaster != nullptr) {
        setNumInputs(0);
        setNumOutputs(getNumOutputs());
        setUniqueID(mPartOutputs ? kOrvanaTenOutputsId : kOrvanaStereoId);
        canProcessReplacing(true);
        hasVu(false);
        hasClip(false);
        programsAreChunks(true);
        isSynth(true);
    }

    initProcess();

    for (int64_t& length : mPatchListLength)
        length = 0;
    {
        const juce::ScopedLock lock(gInstanceLock);
        TunePreferences::ReadModularControlMidi(*mPrograms);
    }

    mSelBank = mSelSubBank = mSelPreset = 0;
    curProgram = 0;
    mCopyFlag = 0;
    mNbBank = ptree->GetNbrFichiers();
    mNbSubBank = ptree->GetNbrBanque(0);
    mNbPreset = ptree->GetNbrInstrument(0, 0);

    // A start preset that cannot be read must not cost the user the
    // instrument in every song that uses it: the instance starts from the
    // default programme, and a host restoring its chunk gets its sound.
    // Other threads may hold the tree meanwhile: the start waits for it. The
    // start-up save writes back a missing file, but never over one that
    // exists and could not be read, nor over any file of the preset holding
    // bytes the load did not read.
    const bool loaded = readPreset(true) == 0;
    if (!loaded) {
        juce::Logger::writeToLog("Orvana: the start preset could not be read; starting from the default sound");
        reapplyProgramme(true, false);
    }
    ++mStartCounter;
    if (loaded || selectedPresetLacksParameters()) {
        mStartupSave = true;
        WriteModularParameter();
        mStartupSave = false;
    }

    // The start-up sound: the ninth sub-bank's twentieth preset of "All" (the
    // loader wraps indices that lie past the counts to 0, and stores the
    // words of the preset it took).
    mNbBank = ptree->GetNbrFichiers();
    mSelBank = mNbBank - 1;
    mNbSubBank = ptree->GetNbrBanque(static_cast<int>(mSelBank));
    mNbPreset = ptree->GetNbrInstrument(static_cast<int>(mSelBank), static_cast<int>(mSelSubBank));
    mSelSubBank = 8;
    mSelPreset = 19;
    // An empty level stores 0 rather than a division by zero.
    auto ratio = [](int64_t index, int64_t count) {
        return count > 0 ? static_cast<float>(index) / static_cast<float>(count) : 0.0f;
    };
    mPrograms->selection[0] = ratio(mSelBank, mNbBank);
    mPrograms->selection[1] = ratio(mSelSubBank, mNbSubBank);
    mPrograms->selection[2] = ratio(mSelPreset, mNbPreset);

    if (readPreset(true) != 0) {
        juce::Logger::writeToLog("Orvana: the start-up sound could not be read; keeping the default sound");
        reapplyProgramme(true, false);
    }
}

Orvana::~Orvana()
{
    // First: its thread reaches the tree, the record and the editor.
    mPresetLoader.reset();
    // The editor's windows close before the instance lock is taken: the wait
    // for the GUI (bounded, see JuceGuiCloseScope) must not hold up other
    // instances starting or closing meanwhile.
    if (editor != nullptr)
        editor->close();
    {
        const juce::ScopedLock lock(gInstanceLock);
        // First, while JUCE runs: an editor still open closes its window.
        setEditor(nullptr);
        if (mPrograms != nullptr)
            TunePreferences::saveAtDestruction(*mPrograms, mTuneChanged != 0);
        if (ptree != nullptr)
            ptree->RemovePresetTreeListener(this);
    }

    delete[] mPrograms;
    mPrograms = nullptr;

    if (mEngine != nullptr)
        mEngine->Fin();

    releaseProcessObjects();
    // Members go next (control manager, engine).
}

// One instance less; the last one deletes the shared objects.
void Orvana::releaseProcessObjects()
{
    const juce::ScopedLock lock(gInstanceLock);
    --gInstanceCount;
    if (gInstanceCount == 0) {
        if (ptree != nullptr) {
            ptree->ClearAll();
            delete ptree;
            ptree = nullptr;
        }
        delete mPluginSpecific;
        mPluginSpecific = nullptr;
        juceTerminate();
    }
}

void Orvana::AddPresetTreeListener(PresetTreeListener* listener)
{
    if (ptree != nullptr)
        ptree->AddPresetTreeListener(listener);
}

void Orvana::RemovePresetTreeListener(PresetTreeListener* listener)
{
    if (ptree != nullptr)
        ptree->RemovePresetTreeListener(listener);
}

void Orvana::setEditor(AEffEditor* newEditor)
{
    // Looked up once: the audio thread tells the editor of every value a
    // programme change applies, and a cast across the plug-in's libraries
    // compares type names.
    mEditInterface = dynamic_cast<IOrvanaEdit*>(newEditor);
    AudioEffectX::setEditor(newEditor);
}

IOrvanaEdit* Orvana::getEditorInterface()
{
    return mEditInterface;
}
