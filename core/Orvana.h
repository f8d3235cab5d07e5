#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "controlmap/ControlMapClient.h"
#include "core/EngineHandOff.h"
#include "core/MidiEventPath.h"
#include "core/MidiPresetLoader.h"
#include "core/NoteHandOff.h"
#include "core/IOrvanaOperations.h"
#include "core/IOrvanaEdit.h"
#include "core/OrvanaFrontEnd.h"
#include "core/OrvanaEngine.h"
#include "core/ParamProgramme.h"
#include "core/SoundMapSupportImpl.h"
#include "common/VstInstInterface.h"
#include "engine/ParamOrvan.h"
#include "platform/AudioEffectX.h"
#include "presets/PresetTreeListener.h"

class CCPFileIO;
class CPreset;
class PluginSpecific;
class PresetTree;

// The two deliverables differ only here: a stereo pair, or the stereo master
// pair and one mono output per part.
enum class OrvanaOutputs { stereo, tenOutputs };

constexpr VstInt32 kOrvanaStereoId = vstFourCharCode('O', 'V', 'V', '2');
constexpr VstInt32 kOrvanaTenOutputsId = vstFourCharCode('O', 'V', 'M', '2');

// One instrument instance as the host sees it.
//
// The class is spread over core/Orvana*.cpp by concern: OrvanaInstance.cpp
// holds creation, construction, destruction and the process-wide objects,
// OrvanaRender.cpp the render loop, OrvanaMidi.cpp the MIDI intake; each
// other file is named after what it adds.
class Orvana : public AudioEffectX,
               public PresetTreeListener,
               public IOrvanaOperations,
               public MidiNRPNListener,
               public SoundMapSupportImpl,
               public ControlMapHandler {
public:
    static constexpr int kMasterOutputs = 2;
    static constexpr int kMaxOutputs = 10;
    // MIDI events waiting for their offset: a host's burst is kept whole and
    // carried into the next block when the engine's note ring is full.
    static constexpr int kEventQueueSize = MidiEventPath::kCapacity;
    // Note-ring entries the render loop leaves free for panics and the
    // on-screen keyboard.
    static constexpr int kNoteRingReserve = 32;

    Orvana(audioMasterCallback audioMaster, OrvanaOutputs outputs, const OrvanaFrontEnd& frontEnd);
    ~Orvana() override;

    // ---- Process-wide state, guarded by the instance lock -------------------
    static PresetTree* ptree;
    static PluginSpecific* mPluginSpecific;
    static int getInstanceCount();

private:
    void startUp(audioMasterCallback audioMaster, const OrvanaFrontEnd& frontEnd);
    void releaseProcessObjects();

public:
    bool hasPartOutputs() const { return mPartOutputs; }
    int getNumOutputs() const { return mPartOutputs ? kMaxOutputs : kMasterOutputs; }

    // ---- The engine's one thread --------------------------------------------------
    // The engine is used by one thread at a time: the one that renders. A
    // thread holding this scope counts as that thread, so what it changes
    // reaches the engine at once. The render callbacks hold it, and the
    // constructor does (no other thread knows the instance yet). Any other
    // thread stores its values at once and posts the engine work to the
    // hand-off, which the next render performs before the notes of its block.
    class EngineThreadScope {
    public:
        EngineThreadScope();
        ~EngineThreadScope();
        EngineThreadScope(const EngineThreadScope&) = delete;
        EngineThreadScope& operator=(const EngineThreadScope&) = delete;
    };
    static bool isEngineThread();
    // Silences every voice and releases every held note, from any thread.
    void Panic();

    // ---- Render loop ------------------------------------------------------------
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void initProcess();
    void setSampleRate(float rate) override;
    void setBlockSize(VstInt32 size) override;
    void resume() override;

    // ---- MIDI intake ------------------------------------------------------------
    VstInt32 processEvents(VstEvents* events) override;
    // A note to the engine, then to the editor's keyboard (velocity 0 = note
    // off). Off the render thread (the on-screen keyboard) the note waits in
    // the keyboard queue and the next render plays it, editor notice included.
    virtual void TraitEvenement(int note, int velocity, int channel);
    // Controllers after the fixed assignments; 128 and up are NRPNs.
    void ProgrammationControler(long number, long value);
    void receivedNRPN(int parameter, int value) override;
    void receivedPitchBendRange(int semitones) override;
    void handleControl(int parameterId, float value) override;
    // The MIDI lamp: true once since the last call when MIDI arrived.
    long GetEtatMidi();
    // Voices of the part whose key is held (the editor's key lamps).
    long GetEtatNote(long part);

    // ---- Parameters -------------------------------------------------------------
    // Host and internal changes; the host is not told.
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    // Ids up to 548 are reported to the host as automation.
    void setParameterAutomated(VstInt32 index, float value) override;
    // Stores into the given programme (null = the current one); for the
    // current one it also tells the editor and drives the engine.
    virtual void setParameterEx(int id, float value, ParamProgramme* programme = nullptr);
    virtual float getParameterEx(int id, const ParamProgramme* programme = nullptr);

    // ---- Programme ----------------------------------------------------------------
    ParamProgramme* getCurrentProgramme();
    // Makes the programme current and re-sends every value (0..548 to the host too).
    void setProgram(VstInt32 index) override;
    // Re-sends the voice-slot values 0..495 and 1000..1351.
    void setSinglePatch();
    // The default sound; start counter and control-map id back to 0.
    void OrvanaDefaut();

    // ---- Preset selection -----------------------------------------------------
    // Loads the selected preset into the current programme and re-sends it:
    // 0, or 1 when its file cannot be opened. Other threads wait for the
    // tree; the audio thread tries it once and, when it is busy, loads at the
    // start of its next block.
    long ReadModularParameter();
    // Saves the current programme as the selected preset, each file replaced
    // whole: 0, or 1 when a file could not be written.
    long WriteModularParameter();
    // Writes voice slot 0..7 into its "Patch" file of the selected preset: 0, or 1.
    long WriteSinglePatchParameter(int64_t slot);
    // The path name "bank/sub-bank/preset" from the edited names.
    void ChangementNomProgramme();

    // ---- Preset selection and management for the editor and the browser ---------
    // In OrvanaPresetSelection.cpp and OrvanaPresetManagement.cpp. Each runs on
    // the user-interface thread and waits for the tree. Every load raises the
    // busy counter and answers the loader's result (0, or 1).
    long SetIndicePreset(long bank, long subBank, long preset) override;
    long SetIndiceInstrument(long preset) override;
    long SetIndiceBanque(long subBank) override;
    long SetIndiceFichier(long bank) override;
    void CopieEnCours(long flag) override;
    long GetIndiceFichier() override;
    long GetIndiceBanque() override;
    long GetIndiceInstrument() override;
    long GetNbrFichierCourant() override;
    long GetNbrBanqueCourante() override;
    long GetNbrInstrumentCourant() override;
    long GetNbrFichiers() override;
    long GetNbrBanque(long bank) override;
    long GetNbrInstrument(long bank, long subBank) override;
    bool IsBankWritable(long bank) override;
    // The tree's names, not copied: valid until the tree next changes.
    const char* LectureNomFichier(long bank);
    const char* LectureNomBanque(long bank, long subBank);
    const char* LectureNomInstrument(long bank, long subBank, long preset);
    void GetNomFichier(char* name, long bank) override;
    void GetNomBanque(char* name, long subBank, long bank) override;
    void GetNomInstrument(char* name, long preset, long bank, long subBank) override;
    bool bankNameExists(const char* name) override;
    bool subbankNameExists(const char* name, long bank) override;
    bool presetNameExists(const char* name, long bank, long subBank) override;
    // Create through the writer: 0, or 1 when nothing was created.
    long NewFichier() override;
    long NewBanque() override;
    long NewInstrument() override;
    void SupprimeRepertoireFichier(long bank) override;
    void SupprimeRepertoireBanque(long bank, long subBank) override;
    void SupprimeRepertoireInstrument(long bank, long subBank, long preset) override;
    void GetNouveauxNoms(char* bank, char* subBank, char* preset) override;
    void SetNouveauxNoms(const char* bank, const char* subBank, const char* preset) override;
    long NewSinglePatch(long part) override;
    bool PatchPresent(long slot) override;
    // Bank files, in OrvanaBankFiles.cpp. The exports write the selected bank,
    // sub-bank or preset: 0, or 1 (the file then keeps its old bytes). The
    // import adds the file's bank as a user bank under a free name: 0, or the
    // library's negative code with the tree and the folders as they were.
    long ExportBank(CCPFileIO* file) override;
    long ExportSubbank(CCPFileIO* file) override;
    long ExportPreset(CCPFileIO* file) override;
    long ImportBank(CCPFileIO* file) override;
    // The tuning and the pop-up choices between the current programme and the
    // preferences store; both answer 0.
    int ReadModularControlMidi();
    int WriteModularControlMidi();
    juce::File getPluginDataDirectory();
    juce::File getFichierPreference();

    // ---- Text preset keys -------------------------------------------------------
    // The key and current value at a position: slot -1 with block 1 gives the
    // global values, with block 0 the global settings and links; slot 0..7 with
    // block 1 the slot's values, with block 0 its switches and cords. 1 for a
    // part link, else 0; a position without a key writes nothing.
    int64_t GetNomParametre(char* key, float* value, int64_t position, char* text, int64_t slot, int64_t block);
    // The part 0..7 for a link key, else -1; stores the key's id when it has one.
    int64_t GetTypeParametre(const char* key, int64_t* id, int64_t slot);
    // Stores a value read from a file under its key (slot -1: the multi-patch
    // file's keys, 0..7: that slot's); unknown keys are ignored.
    void AffecteParametre(const char* key, float value, int64_t slot);
    void BankListChanged() override;
    void SubBankListChanged() override;
    void PresetListChanged() override;

    // ---- Host answers ------------------------------------------------------------
    VstInt32 canDo(char* text) override;
    bool getEffectName(char* name) override;
    bool getProductString(char* text) override;
    bool getVendorString(char* text) override;
    VstInt32 getVendorVersion() override;

    // ---- Editor and control mapping --------------------------------------------
    // The editor pointer as IOrvanaEdit; null when there is none or it is of
    // another class: the core knows its editor only as IOrvanaEdit.
    IOrvanaEdit* getEditorInterface();
    void setEditor(AEffEditor* newEditor) override;
    ControlMapClient& getControlMapClient() { return mControlManager.getClient(); }
    ControlMapClient* controlMapClient() override { return &mControlManager.getClient(); }
    void AddPresetTreeListener(PresetTreeListener* listener) override;
    void RemovePresetTreeListener(PresetTreeListener* listener) override;
    ControlManager& getControlManager() { return mControlManager; }
    PluginSpecific* getPluginSpecific() override { return mPluginSpecific; }

    // MIDI learn from the editor, forwarded to the control-map client.
    virtual void startMidiLearn(int id);
    virtual void stopMidiLearn();
    virtual void setMidiControl(int id, int controller);
    virtual int getMidiControl(int id);
    // Both answer 0.
    virtual int assignControl(Type type, int number, int id);
    virtual int clearControl(int id);
    virtual void setControlMin(float value);
    virtual float getControlMin(Type type, int number, int id);
    virtual void setControlMax(float value);
    virtual float getControlMax(Type type, int number, int id);
    virtual bool isLearningControl();
    void getViewPosition(long& x, long& y)
    {
        x = static_cast<long>(mEditorX);
        y = static_cast<long>(mEditorY);
    }

    // ---- Voice-slot parameters, routing and preselection ----
    // Re-wire one part's channel I or II: a state of 1 puts the stage in, any
    // other value takes it out; asking for the state it has does nothing.
    void ConnectSinus1(long state, long part);
    void ConnectSinus2(long state, long part);
    void ConnectFiltreHight1(long state, long part);
    void ConnectFiltreHight2(long state, long part);
    void ConnectFiltreLow1(long state, long part);
    void ConnectFiltreLow2(long state, long part);
    // Slot 0..7 of the current programme back to the default single patch;
    // nothing is sent.
    void SinglePatchDefaut(long slot);
    // Channel 0 = I, else II, of slot 0..7: a type below 0 saves the channel,
    // 0..10 writes a factory tone, 11 restores the saved channel, above 11 a
    // plain tone; the written channel is then re-sent.
    void SetPreselection(long channel, long type, long slot);

protected:
    // The engine side of the voice-slot ids 0..495 and 1000..1351.
    void applyVoiceParameter(int id);
    void applySlotValue(int slot, int position);
    void applySlotSwitch(int slot, int position);
    friend struct SlotParameters;  // their handler table (OrvanaVoiceParams.cpp)
    void connectFilterStage(int channel, bool lowPass, long state, long part);
    void connectSine(int channel, long state, long part);
    void switchDerived(int slot, int64_t part, bool on);
    // The saved channels hold the default patch until the first save.
    bool mPreselectionMemoryReady = false;

protected:
    // ---- Global parameter application ----
    // In OrvanaGlobalParams.cpp.
    // The engine side of the global ids 496..548 and 2000..2106; others do nothing.
    void applyGlobalParameter(int id);
    // Re-sends an id through the virtual setter: stored, notified and applied again.
    void resendParameter(int id);
    // Part lists of the voice slots from the part links (words 1136..1143).
    void rebuildPatchLists();
    void applyKeyboardZone(int zone);
    void applyCordsEnabled();
    void applyPartMode();
    // The part mode's halves around its send of every voice-slot value:
    // before answers whether it is single mode, whose second half follows
    // (and is followed by the slot values once more).
    bool partModeBeforeSlots();
    void partModeAfterSlots();
    void applyPresetSelection(int id);

protected:
    // ---- Text preset files ----
    // In OrvanaPresetKeys.cpp and OrvanaPresets.cpp.
    int64_t keyAt(const ParamProgramme& programme, char* key, float* value, int64_t position, int64_t slot,
                  int64_t block) const;
    void storeKeyed(ParamProgramme& programme, const char* key, float value, int64_t slot);
    // The voice slot a link value names as the slots are played: above 7 is 7,
    // negative or NaN is none (-1).
    static int64_t linkedSlotOf(float value);
    struct PresetPlace;
    PresetPlace placeOfSelection(PresetTree& tree) const;
    // The load; the audio thread does not wait for the tree (see ReadModularParameter).
    long readPreset(bool waitForTree);
    void clearPatchBookkeeping();
    // True when the selected preset exists in the tree but its folder holds no "Parametres".
    bool selectedPresetLacksParameters();
    // Clamps the selection, takes the tree's names and reads the files: false
    // when "Parametres" does not open.
    bool readSelectedPreset(ParamProgramme& staged);
    void storeSelectionWords(ParamProgramme& programme) const;
    void readMultiPatch(CCPFileIO& file, ParamProgramme& staged, const PresetPlace& place);
    void readSinglePatch(CCPFileIO& file, ParamProgramme& staged, int64_t slot);
    void writePathName(ParamProgramme& programme) const;
    long writeSinglePatch(const ParamProgramme& snapshot, const PresetPlace& place, int64_t slot);
    long writeParameters(const ParamProgramme& snapshot, const PresetPlace& place);
    void storeSavedPlace(ParamProgramme& programme);

protected:
    // ---- Preset selection and management ----
    // Selects from level firstLevel (0 bank, 1 sub-bank, 2 preset) down and
    // loads under the busy counter. The first level wraps index against its
    // stored count; the lower ones take fresh counts and wrap the given
    // indices (wrapLower) or keep the selected ones that still fit, else 0.
    long selectAndLoad(int firstLevel, int64_t bank, int64_t subBank, int64_t preset, bool wrapLower);
    // The tree changed: each level found again by the selection's names.
    void findSelectionAgain();
    // The first steps of a save: each level located by the selection's names
    // (a missing one created), the edited names taken, the requests served and
    // the renames made. 0, or 1 when the tree refused; the selection is then
    // where it was.
    long prepareSaveTarget(PresetTree& tree);
    // Sets a request and saves; stores the level's selection value when done.
    long createThroughWriter(int64_t& request, int level);
    void storeSelectionValue(int level);
    // Requests of a new bank, sub-bank or preset, read by the writer.
    int64_t mNewBankRequest = 0;
    int64_t mNewSubBankRequest = 0;
    int64_t mNewPresetRequest = 0;

protected:
    // The tests' one door to the private state (tests/core/OrvanaTestRig.h).
    friend class OrvanaTestAccess;

    void render(float** outputs, VstInt32 sampleFrames, bool add);
    // The audio thread's part of the hand-off: the engine view brought up to
    // date, then the posted work, oldest first.
    void performHandOff();
    void performEngineTask(const EngineTask& task);
    void postEngineTask(const EngineTask& task);
    // Sends the whole programme again, as setProgram does; off the engine
    // thread the host and the editor hear of every value at once and the
    // engine gets one task. panicFirst silences the old sound; restore marks a
    // replaced programme (a pending MIDI program change no longer applies).
    void reapplyProgramme(bool panicFirst, bool restore);
    void resendProgramme();
    // Held while the engine view is known to be current, so that the values
    // re-sent meanwhile do not bring it up to date again each.
    class EngineViewCurrent {
    public:
        EngineViewCurrent();
        ~EngineViewCurrent();
        EngineViewCurrent(const EngineViewCurrent&) = delete;
        EngineViewCurrent& operator=(const EngineViewCurrent&) = delete;
    };
    void applyProgramme(bool voiceSlotsOnly);
    // Held on the engine thread while the whole programme is sent: the part
    // links then only rebuild the part lists, and the part mode, sent after
    // them, sends every voice-slot value once to the lists they end with.
    class WholeProgrammeScope {
    public:
        explicit WholeProgrammeScope(Orvana& owner) : mOwner(owner), mOuter(owner.mWholeProgramme)
        {
            owner.mWholeProgramme = true;
        }
        ~WholeProgrammeScope() { mOwner.mWholeProgramme = mOuter; }
        WholeProgrammeScope(const WholeProgrammeScope&) = delete;
        WholeProgrammeScope& operator=(const WholeProgrammeScope&) = delete;

    private:
        Orvana& mOwner;
        bool mOuter;
    };
    // The default sound in a staged record; start counter and map id to 0.
    void resetToDefaults(ParamProgramme& staged);
    // While one is held, setParameter off the engine thread posts nothing:
    // the caller posts one task for the whole re-send.
    class ResendScope {
    public:
        ResendScope();
        ~ResendScope();
        ResendScope(const ResendScope&) = delete;
        ResendScope& operator=(const ResendScope&) = delete;
    };
    // The record the engine side reads: the audio thread's own copy of the
    // live programme (see performHandOff).
    ParamProgramme* engineProgramme() { return getCurrentProgramme() != nullptr ? &mEngineView : nullptr; }
    // The engine side of a note (velocity 0 = note off).
    void playNote(int note, int velocity, int channel);
    // The note to the engine, then its notice to the editor.
    void playAndShowNote(int note, int velocity, int channel);
    // The keyboard's queued notes, as many as the engine's note ring takes.
    void playKeyboardNotes();
    // Writes of more than one word of the live record take this lock; the
    // audio thread only tries it (a false answer: try again later).
    bool lockRecord(std::unique_lock<std::recursive_mutex>& lock);
    void writeSilence(float** outputs, VstInt32 sampleFrames);
    void followHostTempo();
    // A channel message from the event path at its time: false when the
    // engine's note ring has no room for it now.
    bool deliverMidi(const MidiEventPath::Event& event);
    void playController(int channel, int number, int value);
    struct MidiDelivery : MidiEventPath::Sink {
        explicit MidiDelivery(Orvana& o) : owner(o) {}
        bool deliver(const MidiEventPath::Event& event) override { return owner.deliverMidi(event); }
        bool passMarker(const MidiEventPath::Event& marker, int position) override
        {
            const bool passed = owner.resolveMarker(marker, position);
            // A programme put in place is read afresh by the next change.
            if (owner.mLoopView == LoopView::current)
                owner.mLoopView = LoopView::stale;
            return passed;
        }
        Orvana& owner;
    };
    MidiDelivery mMidiDelivery{*this};
    void notifyProgramChanged();
    // ---- MIDI program changes and bank selects ----
    // In OrvanaMidiPresets.cpp. The audio thread records the request and
    // queues a marker at its offset; the loader's thread replays the
    // requests, reads the preset the last one names and hands it back; the
    // notes behind the marker wait until the programme is applied.
    void requestSelection(MidiPresetLoader::Kind kind, int value, int offset);
    // The loader's thread: the requests taken, in order, then one load.
    void servePresetRequests(MidiPresetLoader& loader);
    void replaySelection(int kind, int value, bool& load, int64_t point[3], int& notices);
    void moveSelectionFromWords(int id);
    // The tree's names at the selected indices are not those of the preset loaded last.
    bool selectionLeftLoadedPreset() const;
    // The audio thread: a marker reached at position; false while its work is not done.
    bool resolveMarker(const MidiEventPath::Event& marker, int position);
    // The ready programme into the live record and the engine; false when the
    // record is busy. Without panic the notes sounding keep sounding (their
    // marker was passed before the preset came).
    bool applyReadyPreset(bool panic);
    // The same on another thread (a save), which must find the sound its
    // selection names; the engine gets it at the next block.
    void takeReadyPresetHere();
    // The programme was replaced from outside MIDI (a load, a restore, a
    // morph): MIDI requests made before lose to it. The record lock held.
    void markProgrammeReplaced();
    // A MIDI program change's programme reaches the engine in slices over the
    // blocks of about kSpreadFrames frames, so that no block pays for all of
    // it; the notes behind the change wait for the last slice, and when that
    // went out in a later block than the first, for the block after it, so
    // that no block pays for a slice and the notes' start either.
    static constexpr int kSpreadFrames = 512;
    void startSpreadSend();
    void continueSpreadSend();
    bool spreadSendPending() const { return mSpreadStep >= 0 || mSpreadEndedThisBlock; }
    int mSpreadStep = -1;  // the next step; -1 = no send under way
    bool mSpreadSingle = false;
    bool mSpreadEndedThisBlock = false;
    int mBlockFrames = 0;  // the frames of the block being rendered
    struct PresetRequestServer : MidiPresetLoader::Client {
        explicit PresetRequestServer(Orvana& o) : owner(o) {}
        void servePresetRequests(MidiPresetLoader& loader) override { owner.servePresetRequests(loader); }
        Orvana& owner;
    };
    PresetRequestServer mPresetServer{*this};
    // Its thread starts idle with the instance and is stopped first in the destructor.
    std::unique_ptr<MidiPresetLoader> mPresetLoader = std::make_unique<MidiPresetLoader>(mPresetServer);
    MidiPresetLoader::Request mPresetBatch[MidiPresetLoader::kCapacity];
    // The audio thread's: requests numbered so far, programmes replaced by
    // restores (a MIDI load asked before one no longer applies), markers queued.
    uint32_t mSelectionSeq = 0;
    IOrvanaEdit* mEditInterface = nullptr;  // the editor as IOrvanaEdit
    bool mWholeProgramme = false;           // see WholeProgrammeScope
    std::atomic<uint32_t> mRestoreCount{0};
    int mEventOffset = 0;
    bool mSelectionsPushed = false;
    // The engine side of one stored value (the third step of setParameterEx).
    void applyParameter(int id);

    const bool mPartOutputs;

    // Engine, its command record and the control manager.
    std::unique_ptr<OrvanaEngine> mEngine;
    ParamOrvan mParam{};
    // Destroyed after the destructor body: the last instance's client lets go
    // of the configuration repository, which then writes the control folder.
    ControlManager mControlManager;

    // The programme array: room for one programme.
    ParamProgramme* mPrograms = nullptr;
    VstInt32 mNumPrograms = 0;
    int mMasterOutputs = kMasterOutputs;

    // The hand-off to the audio thread, the audio thread's copy of the live
    // programme, and what getChunk hands out.
    EngineHandOff mHandOff;
    NoteHandOff mKeyboardNotes;
    EngineTask mDrained[EngineHandOff::kCapacity + 1];
    ParamProgramme mEngineView{};
    // The render loop's changes (MIDI at its offsets, mapped controls): the
    // first brings the engine view up to date, the later ones of the block
    // store their value in it, rather than each copying the whole record.
    enum class LoopView : std::uint8_t { outside, stale, current };
    LoopView mLoopView = LoopView::outside;
    ParamProgramme mChunkImage{};
    std::recursive_mutex mRecordLock;
    // A MIDI program change found the record or the tree busy: load at the next block.
    bool mPresetLoadDeferred = false;
    // A selection id whose lookups found the tree busy (0 = none): applied
    // again at the next block.
    int mPendingSelection = 0;
    // A sample rate set off the audio thread, taken between two blocks.
    std::atomic<float> mPendingRate{0.0f};
    std::atomic<bool> mRateChanged{false};
    // The longest block the host announced; some hosts announce it from
    // another thread while the audio thread renders.
    std::atomic<VstInt32> mAnnouncedBlockSize{1024};

    // Render state.
    std::atomic<float> mSampleRate{44100.0f};
    double mTempo = 120.0;
    int64_t mReentrant = 0;
    std::atomic<int64_t> mSampleRateChanging{0};

    // Every channel message on its way to the engine at its offset.
    MidiEventPath mMidiPath;
    std::atomic<int64_t> mMidiActivity{0};
    // Copies of each part whose key is held, as of the last rendered block.
    std::atomic<int> mKeyLamps[8] = {};

    // Flags of parameter application and of the preset loader.
    // Set by a program change; the loader's thread and the audio thread both clear it.
    std::atomic<int64_t> mLoadRequest{0};
    int64_t mTuneChanged = 0;
    int64_t mStartCounter = 0;
    int64_t mCopyFlag = 0;

    // Preset selection: indices into the tree and the counts last taken from it.
    int64_t mSelBank = 0;
    int64_t mSelSubBank = 0;
    int64_t mSelPreset = 0;
    int64_t mNbBank = 0;
    int64_t mNbSubBank = 0;
    int64_t mNbPreset = 0;
    char mSelBankName[24] = {};
    char mSelSubBankName[24] = {};
    char mSelPresetName[24] = {};
    char mEditBankName[24] = {};
    char mEditSubBankName[24] = {};
    char mEditPresetName[24] = {};

    // The parts that play each voice slot, as the engine was told: the engine
    // thread's own, built from the part links and the part mode it applies
    // (a preset being read elsewhere must not move them under the audio).
    int64_t mPatchListLength[kNumVoiceSlots] = {};
    int64_t mPatchList[kNumVoiceSlots][8] = {};
    // Each part's patch number as the last load set it (-1 = none).
    int64_t mPartPatch[8] = {};
    // Voice slots the last load read, and which (-1 = not loaded, 1 = loaded).
    int64_t mSlotsInUse = 0;
    int64_t mSlotLoaded[kNumVoiceSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // What the last load really read: the eight links of "Parametres", and
    // each slot's "Patch" file. The start-up save replaces no file holding
    // bytes the load did not read (a damaged preset keeps its intact files).
    bool mLinksRead = false;
    bool mSlotFileRead[kNumVoiceSlots] = {};
    bool mStartupSave = false;

    // Per-part flags of the routing and link rules, and the engine source and
    // input each cord is wired to (-1 = none).
    int64_t mPulseWidthLink[2][8] = {};
    int64_t mLfoTriggerLink[2][8] = {};
    int64_t mSineSwitch[2][8] = {};
    int64_t mHighPassSwitch[2][8] = {};
    int64_t mLowPassSwitch[2][8] = {};
    int64_t mDerivedFlag[8] = {};
    int64_t mCordSource[8][kNumModulsWithIds] = {};
    int64_t mCordDestination[8][kNumModulsWithIds] = {};

    // Voice clipboard and preselection memory.
    ParamSem mClipboard{};
    int64_t mClipboardFilled = 0;
    float mPreselectionMemory[kNumVoiceSlots][2][kChannelWords] = {};

    int64_t mEditorX = 0;
    int64_t mEditorY = 0;

    // ---- The browser's contract ----
    // In OrvanaSoundMap.cpp. The walks, the preset vector and the busy counter
    // come from SoundMapSupportImpl.
public:
    float getParameterWeight(int id) const override;
    int getMorphingMethod(int id) const override;
    ParamProgramme getDefaultChunk() const override;
    ParamProgramme getCurrentChunk() const override;
    // Replaces the live programme and re-sends it; the busy counter is the caller's.
    void setChunk(const ParamProgramme* programme) override;
    void normalizeChunk(ParamProgramme* programme) override;
    void getMatrixCellVector(std::vector<float>& vector, const ParamProgramme* programme) const override;
    void programChanged() override;
    void closeSoundMap() override;
    float getParameterValue(int id, const ParamProgramme* programme) const override;
    void setParameterValue(int id, ParamProgramme* programme, float value) override;
    int getNextPresetID(int id) const override;
    void loadPreset(int id) override;
    int getSelectedPresetID() override;
    // Ids that name no preset of the tree answer empty names and category 0.
    std::string getPresetName(int id) override;
    std::string getPresetAuthor(int id) override;
    int getPresetInstrument(int id) override;
    std::string getDefPresetCacheFName() const override;
    std::string getDefMapImageFName(bool absolute) const override;

protected:
    // Decodes id; true when its first levels (1 bank, 2 sub-bank, 3 preset) exist.
    bool presetLevelsExist(int id, int levels, int& file, int& bank, int& preset);

    // ---- Host chunk, host answers and read-back ----
public:
    // The chunk is the current programme itself, 5396 bytes, with the active
    // control map's id in its last word. Restoring resets to the defaults,
    // copies what was given, repairs the other byte order, takes the edited
    // names from the path name, re-sends everything and reloads the map.
    VstInt32 getChunk(void** data, bool isPreset = false) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset = false) override;
    // Copies the current programme over another record: true when the
    // destination is one of the records held.
    bool copyProgram(VstInt32 destination) override;

    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    float getVu() override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    VstInt32 getMidiProgramName(VstInt32 channel, MidiProgramName* name) override;
    VstInt32 getCurrentMidiProgram(VstInt32 channel, MidiProgramName* current) override;
    VstInt32 getMidiProgramCategory(VstInt32 channel, MidiProgramCategory* category) override;
    bool hasMidiProgramsChanged(VstInt32 channel) override;
    bool getMidiKeyName(VstInt32 channel, MidiKeyName* keyName) override;

    // Edits of host-automated ids are announced to the host (its answer comes
    // back); other ids answer true without the host hearing of them.
    bool beginEdit(VstInt32 index) override;
    bool endEdit(VstInt32 index) override;
    bool sizeWindow(VstInt32 width, VstInt32 height) override;
    bool getHostVendorString(char* text) override;

    // The rest of the editor's interface.
    void setIntParameter(int id, int value) override;
    int getIntParameter(int id) override;
    const char* ParamToValue(int id) override;
    const char* ParamName(int id) override;
    int TestParametreMidi(int id) override;

    // Which host runs us, asked of the host at every call.
    virtual bool isRunningDXI();
    virtual bool isRunningRTAS();
    virtual bool isRunningMAS();
    virtual bool isRunningLogic();
    virtual bool isRunningAudioUnit();
    virtual bool isRunningFL4();

    // Splits an id into its position, voice slot, section (0 slot values,
    // 1 slot switches and cords, 2 global values, 3 internal globals) and the
    // section's first id.
    void TransformIndexMultiToIndexVoix(long id, long* index, long* slot, long* section, long* base);

    // Voice clipboard: slots 0..7; other slots change nothing.
    void CopySem(long slot);
    void PasteSem(long slot);
    int64_t IsPasteSemAvailable() const { return mClipboardFilled; }

protected:
    // One buffer for ParamName and ParamToValue.
    static constexpr int kTextBufferSize = 64;
    char mTextBuffer[kTextBufferSize] = {};
};

// Construction failed: set by the constructor, read by the creation below.
// One per thread, so a host starting instances on two threads at once cannot
// have one start's failure reported by the other. Initial-exec, as the
// engine-thread depths: no allocation on a host thread's first touch.
[[gnu::tls_model("initial-exec")]] extern thread_local bool oome;

// Creates one instance for the host: null when the host reports no VST version
// or the instance could not start (also without an editor factory).
AudioEffect* createOrvanaInstance(audioMasterCallback audioMaster, OrvanaOutputs outputs,
                                  const OrvanaFrontEnd& frontEnd);
