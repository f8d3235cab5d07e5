/*
 * Turns patch cords, each joining a source id to an input id within one part, into buffers handed
 * to the modules of that part's voices. ValideConnection and LibereConnectionEntree edit the cord
 * table mConnections, where -1 marks a free slot, while WireInput and UnwireInput carry each
 * change to the modules through the switches on kSourceTable and kInputTable. Taking and releasing
 * must mirror each other, since the modules count their inputs and consumers. Both editing calls
 * need mInitialised and raise mBankCordsChanged, which makes BankTwoReadsBankOne scan the table
 * again.
 */
#include "engine/COrvan.h"

namespace {

bool ValidSource(int64_t source)
{
    return source >= 0 && source < kSourceCount;
}

// A source that hands a buffer to the inputs it feeds; the others ("no signal",
// unknown ids) are recorded in the table but wire nothing.
bool CarriesSignal(int64_t source)
{
    return ValidSource(source) && kSourceTable[source].producer != Producer::None;
}

}  // namespace

// An unknown input has capacity 0, so ValideConnection refuses it with the same test as an input
// without slots.
int COrvan::GetMaxEntree(int64_t input)
{
    if (input < 0 || input >= kInputCount)
        return 0;
    return kInputTable[input].capacity;
}

// Null means there is nothing to wire for this voice. Treat a successful call as taking the
// output, not as a plain query: LibereAdresseSortie is its counterpart and has to follow once per
// voice when the cord goes.
BufferAudio* COrvan::RechercheAdresseSortie(int64_t source, int v)
{
    if (!ValidSource(source))
        return nullptr;
    const SourceDesc& s = kSourceTable[source];
    switch (s.producer) {
    case Producer::Oscillator:
        return (s.unit == 0 ? mOsc1 : mOsc2).GetAdrOutput(s.kind, v);
    case Producer::Filter:
        return mFilters[s.unit].GetAdrOutput(v);
    case Producer::Amp:
        return mAmp1.GetAdrOutput(s.kind, v);
    case Producer::None:
        return nullptr;
    case Producer::Envelope:
        return mEnvelopes[s.unit].GetAdrOutput(v);
    case Producer::Mixer:
        return mMixer.GetAdrOutput(s.kind, v);
    case Producer::VoiceSignal:
        return &mVoiceSignals[s.unit][v];
    case Producer::GlobalSignal:
        // One buffer serves all voices, so v plays no part here, nor for the global LFO below.
        return &mGlobalSignals[s.unit];
    case Producer::VoiceLfo:
        return (s.unit == 0 ? mLfoPoly1 : mLfoPoly2).GetAdrOutput(s.kind, v);
    case Producer::GlobalLfo:
        return mLfo.GetAdrOutput(s.kind);
    case Producer::Matrix:
        return mMatrix.GetAdrOutput(s.kind, v);
    }
    return nullptr;
}

void COrvan::LibereAdresseSortie(int64_t source, int v)
{
    if (!ValidSource(source))
        return;
    const SourceDesc& s = kSourceTable[source];
    switch (s.producer) {
    case Producer::Oscillator:
        (s.unit == 0 ? mOsc1 : mOsc2).LibereAdrOutput(s.kind, v);
        break;
    case Producer::Filter:
        mFilters[s.unit].LibereAdrOutput();
        break;
    case Producer::Envelope:
        mEnvelopes[s.unit].LibereAdrOutput(v);
        break;
    case Producer::Mixer:
        mMixer.LibereAdrOutput(s.kind, v);
        break;
    case Producer::VoiceLfo:
        (s.unit == 0 ? mLfoPoly1 : mLfoPoly2).LibereAdrOutput(s.kind, v);
        break;
    case Producer::GlobalLfo:
        mLfo.LibereAdrOutput(s.kind);
        break;
    case Producer::Matrix:
        mMatrix.LibereAdrOutput(s.kind, v);
        break;
    // Amplifier I stays on once taken (the engine mixes its output); the
    // engine's own signals and "no signal" count no consumers.
    case Producer::Amp:
    case Producer::None:
    case Producer::VoiceSignal:
    case Producer::GlobalSignal:
        break;
    }
}

// Returns 1 for an unknown input. Audio inputs report 0 once set; the other targets pass on the
// module's own result.
int COrvan::InitAdresseEntree(int64_t input, BufferAudio* buffer, int v, int64_t source)
{
    if (input < 0 || input >= kInputCount)
        return 1;
    const InputDesc& in = kInputTable[input];
    // WireInput comes here only after a lookup gave a buffer, so the id is already known to lie
    // inside kSourceTable when it is narrowed.
    const long id = static_cast<long>(source);
    switch (in.target) {
    case InputTarget::Oscillator:
        return (in.unit == 0 ? mOsc1 : mOsc2).SetAdrBufferModulation(in.kind, buffer, v, id);
    case InputTarget::FilterMod:
        return mFilters[in.unit].SetAdrBufferModulation(in.kind, buffer, v, id);
    case InputTarget::FilterAudio:
        mFilters[in.unit].SetAdrBufferInput(buffer, v);
        return 0;
    case InputTarget::MixerAudio:
        mMixer.SetAdrBufferInput(in.kind, buffer, v);
        return 0;
    case InputTarget::MixerMod:
        return mMixer.SetAdrBufferModulation(in.kind, buffer, v, id);
    case InputTarget::AmpAudio:
        (in.unit == 0 ? mAmp1 : mAmp2).SetAdrBufferInput(CVca::kAudioInput, buffer, v);
        return 0;
    case InputTarget::AmpMod:
        return (in.unit == 0 ? mAmp1 : mAmp2).SetAdrModulation(in.kind, buffer, v, id);
    case InputTarget::GlobalLfo:
        return mLfo.SetAdrBufferModulation(in.kind, buffer, v, id);
    case InputTarget::VoiceLfo:
        return (in.unit == 0 ? mLfoPoly1 : mLfoPoly2).SetAdrBufferModulation(in.kind, buffer, v, id);
    case InputTarget::EnvTrigger:
        return mEnvelopes[in.unit].SetAdrBufferTrigg(1, buffer, v);
    case InputTarget::EnvMod:
        return mEnvelopes[in.unit].SetAdrModulation(in.kind, buffer, v, id);
    case InputTarget::Matrix:
        return mMatrix.SetAdrBufferInput(in.kind, buffer, v, id);
    }
    return 1;
}

// Mirrors InitAdresseEntree case by case. A new InputTarget needs its case in both switches, or
// the module's input count drifts with each cord made and removed.
void COrvan::LibereAdresseEntree(int64_t input, int v, int64_t source)
{
    if (input < 0 || input >= kInputCount)
        return;
    const InputDesc& in = kInputTable[input];
    const long id = static_cast<long>(source);
    switch (in.target) {
    case InputTarget::Oscillator:
        (in.unit == 0 ? mOsc1 : mOsc2).LibereAdrInput(in.kind, v, id);
        break;
    case InputTarget::FilterMod:
        mFilters[in.unit].LibereAdrInput(in.kind, v, id);
        break;
    case InputTarget::FilterAudio:
        // Audio and modulation inputs share this release call, so the constant, not in.kind, picks
        // the audio input.
        mFilters[in.unit].LibereAdrInput(CFiltrage::kAudioInput, v, id);
        break;
    case InputTarget::MixerAudio:
        mMixer.LibereAdrInput(in.kind, v);
        break;
    case InputTarget::MixerMod:
        mMixer.LibereAdrMod(in.kind, v, id);
        break;
    case InputTarget::AmpAudio:
        (in.unit == 0 ? mAmp1 : mAmp2).LibereAdrInput(CVca::kAudioInput, v, id);
        break;
    case InputTarget::AmpMod:
        (in.unit == 0 ? mAmp1 : mAmp2).LibereAdrModulation(in.kind, v, id);
        break;
    case InputTarget::GlobalLfo:
        mLfo.LibereAdrInput(in.kind, id);
        break;
    case InputTarget::VoiceLfo:
        (in.unit == 0 ? mLfoPoly1 : mLfoPoly2).LibereAdrInputMod(in.kind, v, id);
        break;
    case InputTarget::EnvTrigger:
        mEnvelopes[in.unit].LibereAdrTrigg(1, v);
        break;
    case InputTarget::EnvMod:
        mEnvelopes[in.unit].LibereAdrModulation(in.kind, v, id);
        break;
    case InputTarget::Matrix:
        mMatrix.LibereAdrInput(in.kind, v, id);
        break;
    }
}

void COrvan::WireInput(int input, int64_t source, int part)
{
    // Voices are interleaved by part: were kNbParts 4, part 1 would own voices 1, 5, 9 and so on.
    // The lookup comes before Accepts because a non-null buffer proves the source id valid, and
    // because a refused cord still takes its output.
    for (int v = part; v < kNbVoices; v += kNbParts)
        if (BufferAudio* buffer = RechercheAdresseSortie(source, v))
            if (Accepts(input, source))
                InitAdresseEntree(input, buffer, v, source);
}

// A sync output carries 64-bit edge records and no samples: a cord from it to
// any input but an oscillator's sync input would have the module read samples
// that do not exist. Such a cord is recorded and counted like any other, and
// hands its input nothing, as "no signal" does.
bool COrvan::Accepts(int input, int64_t source)
{
    // No range check here: both callers have already established that source is valid.
    const SourceDesc& s = kSourceTable[source];
    if (s.producer != Producer::Oscillator || s.kind != COscillateur::kOutSync)
        return true;
    const InputDesc& in = kInputTable[input];
    // The unit is not tested, so the sync input of either oscillator bank will do.
    return in.target == InputTarget::Oscillator && in.kind == COscillateur::kInSync;
}

void COrvan::UnwireInput(int input, int64_t source, int part)
{
    // Exactly what WireInput did is undone, so the modules' input and
    // consumer counts stay balanced.
    if (!CarriesSignal(source))
        return;
    for (int v = part; v < kNbVoices; v += kNbParts) {
        if (Accepts(input, source))
            LibereAdresseEntree(input, v, source);
        // Kept outside the Accepts test because WireInput takes the output even for a refused
        // cord. Under the test, such a sync cord would leave one consumer too many per voice.
        LibereAdresseSortie(source, v);
    }
}

// Adds a cord, or with a negative input removes the source from the whole part. Returns 0 when
// done, 1 when refused. The same source may be plugged twice into one input: each cord takes its
// own slot and is wired and counted separately.
int COrvan::ValideConnection(int64_t source, int64_t input, int64_t part)
{
    if (!mInitialised || part < 0 || part >= kNbParts)
        return 1;
    const int p = static_cast<int>(part);

    // Removal succeeds even if no slot held the source. A source of -1 matches only free slots,
    // which UnwireInput ignores.
    if (input < 0) {
        // Remove the source from every input of the part.
        for (int i = 0; i < kInputCount; ++i)
            for (int k = 0; k < kInputTable[i].capacity; ++k)
                if (mConnections[i][p][k] == source) {
                    mConnections[i][p][k] = -1;
                    UnwireInput(i, source, p);
                }
        mBankCordsChanged = true;
        return 0;
    }
    // A negative id must not be stored, as it would read as a free slot.
    if (source < 0)
        return 1;
    const int capacity = GetMaxEntree(input);
    if (capacity == 0)
        return 1;

    const int i = static_cast<int>(input);
    int slot = -1;
    // Takes the first free slot: with 5, -1, 9 held, a new source 7 goes into slot 1.
    for (int k = 0; k < capacity && slot < 0; ++k)
        if (mConnections[i][p][k] == -1)
            slot = k;
    // A full input is refused before anything is wired, so there is nothing to undo.
    if (slot < 0)
        return 1;

    WireInput(i, source, p);
    mConnections[i][p][slot] = source;
    mBankCordsChanged = true;
    return 0;
}

// A negative source clears the whole input for the part; otherwise every slot holding that source
// is cleared.
void COrvan::LibereConnectionEntree(int64_t input, int64_t source, int64_t part)
{
    if (!mInitialised || input < 0 || input >= kInputCount || part < 0 || part >= kNbParts)
        return;
    const int i = static_cast<int>(input);
    const int p = static_cast<int>(part);
    for (int k = 0; k < kInputTable[i].capacity; ++k) {
        const int64_t held = mConnections[i][p][k];
        // With 5, 7, 5 held and source 5, slots 0 and 2 are freed and unwired once each, matching
        // the two times they were wired.
        if (source >= 0 && held != source)
            continue;
        if (held >= 0)
            UnwireInput(i, held, p);
        mConnections[i][p][k] = -1;
    }
    mBankCordsChanged = true;
}

// Tells whether the main output of oscillator unit 0 feeds some input of unit 1, in any part. The
// answer is cached until a cord changes.
bool COrvan::BankTwoReadsBankOne()
{
    if (!mBankCordsChanged)
        return mBankTwoReadsBankOne;
    mBankCordsChanged = false;
    mBankTwoReadsBankOne = false;
    for (int i = 0; i < kInputCount; ++i) {
        if (kInputTable[i].target != InputTarget::Oscillator || kInputTable[i].unit != 1)
            continue;
        // Free slots hold -1, so ValidSource has to come first in the test below to keep them from
        // indexing kSourceTable.
        for (const auto& row : mConnections[i])
            for (const int64_t source : row)
                if (ValidSource(source) && kSourceTable[source].producer == Producer::Oscillator &&
                    kSourceTable[source].unit == 0 && kSourceTable[source].kind == COscillateur::kOutMain)
                    mBankTwoReadsBankOne = true;
    }
    return mBankTwoReadsBankOne;
}

// Goes through ValideConnection, so mInitialised must already be set or every cord is refused.
// Existing cords are not cleared: a second call would fill further slots with duplicates.
void COrvan::BuildDefaultPatch()
{
    for (int c = 0; c < kDefaultPatchSize; ++c) {
        const DefaultConnection& d = kDefaultPatch[c];
        const int parts = d.firstPartOnly ? 1 : kNbParts;
        for (int p = 0; p < parts; ++p)
            ValideConnection(d.source, d.input, p);
    }
}

// Counts the part's voices whose gate record holds 1 at kGateWord.
int COrvan::GetCarteActive(int64_t part)
{
    if (!mInitialised || part < 0 || part >= kNbParts)
        return 0;
    int active = 0;
    for (int c = 0; c < mVoicesPerPart; ++c) {
        // Same interleaving as in WireInput: the part's voice c sits at part + kNbParts * c, so
        // mVoicesPerPart must not carry this past the last voice.
        const int64_t* gate = mVoiceSignals[kSigGate][part + kNbParts * c].gate;
        // A voice signal may have no gate record; it then counts as inactive.
        if (gate && gate[kGateWord] == 1)
            ++active;
    }
    return active;
}
