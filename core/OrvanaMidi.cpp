/*
 * Turns the host's MIDI lists into engine commands, parameter changes and preset selections.
 * processEvents queues channel messages with their offsets, and deliverMidi plays one queued event
 * at a time. Controllers pass the NRPN decoder first, then the fixed wheel, expression and pedal
 * handling, then the learnable control map. Notes raised outside the engine thread wait in
 * mKeyboardNotes until playKeyboardNotes drains them. The engine commands share the one mParam
 * record, so its fields are filled right before each Parametrage call.
 */
#include "core/Orvana.h"

#include "core/ParamIds.h"

namespace {

constexpr float kMidiScale = 1.0f / 127.0f;

}  // namespace

// Every channel message waits in the event path for its offset; only the
// program changes and bank selects go to the preset loader at once (it reads
// the preset while the block plays), leaving a marker where they came.
VstInt32 Orvana::processEvents(VstEvents* events)
{
    // While this lives, isEngineThread() is true here, so lockRecord only tries the record lock
    // instead of blocking on it.
    const EngineThreadScope engineThread;
    if (events == nullptr)
        return 1;
    // Work posted before these events reaches the engine before them.
    performHandOff();
    mMidiPath.setLongestBlock(mAnnouncedBlockSize.load(std::memory_order_relaxed));
    bool channelMessages = false;
    for (int i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = events->events[i];
        if (event == nullptr || event->type != kVstMidiType)
            continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        const int status = static_cast<unsigned char>(midi->midiData[0]);
        const int data1 = static_cast<unsigned char>(midi->midiData[1]) & 0x7F;
        const int data2 = static_cast<unsigned char>(midi->midiData[2]) & 0x7F;
        const int offset = midi->deltaFrames;
        // ProgrammationControler takes no offset, so a bank select finds its place among the notes
        // through this member.
        mEventOffset = offset;

        switch (status & 0xF0) {
        case 0xC0:
            requestSelection(MidiPresetLoader::program, data1, offset);
            break;
        case 0xB0:
            if (data1 == 0 || data1 == 32) {
                ProgrammationControler(data1, data2);
                break;
            }
            mMidiPath.push(status, data1, data2, offset);
            break;
        case 0x80:
        case 0x90:
        case 0xA0:
        case 0xD0:
        case 0xE0:
            mMidiPath.push(status, data1, data2, offset);
            break;
        default:
            continue;  // system messages light no lamp
        }
        channelMessages = true;
    }
    // Once a list: the editor's lamp needs no more, and a dense list would
    // pay a full barrier per event.
    if (channelMessages)
        mMidiActivity = 1;
    // The block's selections go to the loader's thread together.
    if (mSelectionsPushed) {
        mSelectionsPushed = false;
        mPresetLoader->commit();
    }
    return 1;
}

// Returns false, with nothing played, when the engine's note ring is down to its reserve; the
// event is then still undelivered.
bool Orvana::deliverMidi(const MidiEventPath::Event& event)
{
    const int channel = event.status & 0x0F;
    switch (event.status & 0xF0) {
    case 0x80:
    case 0x90:
        if (mEngine->NoteRingSpace() <= kNoteRingReserve)
            return false;
        // Release velocity is dropped: further on, velocity 0 alone means note off, which also
        // covers a note-on sent with velocity 0.
        TraitEvenement(event.data1, (event.status & 0xF0) == 0x90 ? event.data2 : 0, channel);
        return true;
    case 0xA0:
        mParam.note = event.data1;
        mParam.pressure = static_cast<float>(event.data2) * kMidiScale;
        mEngine->Parametrage(&mParam, kCmdPressure);
        return true;
    case 0xB0:
        // These controllers end in a note command, so they need ring space too; playController
        // returns nothing and could not report a refusal.
        if (event.data1 >= 123 && event.data1 <= 127 && mEngine->NoteRingSpace() <= kNoteRingReserve)
            return false;
        playController(channel, event.data1, event.data2);
        return true;
    case 0xD0:
        // Channel pressure names no key, so -1 takes the place of the note number.
        mParam.note = -1;
        mParam.pressure = static_cast<float>(event.data1) * kMidiScale;
        mEngine->Parametrage(&mParam, kCmdPressure);
        return true;
    case 0xE0: {
        // Data byte 2 holds the high seven bits. The centre, 64 and 0, gives 8192 and so 0.5; the
        // top, 16383, stays just below 1.
        const int bend = ((event.data2 << 7) & 0x3F80) | (event.data1 & 0x7F);
        setParameter(kIdPitchBend, static_cast<float>(bend) * (1.0f / 16384.0f));
        return true;
    }
    default:
        return true;
    }
}

void Orvana::playController(int channel, int number, int value)
{
    // A message the decoder claims stops here and reaches neither the wheels nor the control map.
    if (mControlManager.handleNRPNCtrlMessage(number, value))
        return;
    if (number >= 123 && number <= 127) {
        TraitEvenement(-1, 0, channel);
        return;
    }
    if (number == 1)
        setParameter(kIdModWheel, static_cast<float>(value) * kMidiScale);
    else if (number == 4 || number == 11)
        setParameter(kIdExpression, static_cast<float>(value) * kMidiScale);
    // Controllers 1, 4 and 11 come here as well, so a learned mapping on them works beside the
    // fixed one.
    ProgrammationControler(number, value);
}

void Orvana::notifyProgramChanged()
{
    if (IOrvanaEdit* edit = getEditorInterface())
        edit->programChanged();
}

void Orvana::ProgrammationControler(long number, long value)
{
    switch (number) {
    case 0:
        requestSelection(MidiPresetLoader::bank, static_cast<int>(value), mEventOffset);
        return;
    case 32:
        requestSelection(MidiPresetLoader::subBank, static_cast<int>(value), mEventOffset);
        return;
    case 64:
        mParam.code = value > 63 ? 1 : 0;
        mEngine->Parametrage(&mParam, kCmdSustainPedal);
        return;
    default:
        break;
    }

    // receivedNRPN adds 128, so NRPN 0 arrives as 128 and cannot be taken for bank select. The
    // client gets the number with that 128 still in it.
    const Type type = number >= 128 ? Type::nrpn : Type::cc;
    const float x = static_cast<float>(value) * kMidiScale;
    ControlMapClient& client = getControlMapClient();
    // An exception from the control map costs only this controller change; it must not unwind into
    // the MIDI delivery.
    try {
        if (client.isLearning())
            client.learn(type, static_cast<int>(number), x);
        client.processControl(type, static_cast<int>(number), x);
    } catch (...) {
    }
}

void Orvana::receivedNRPN(int parameter, int value)
{
    ProgrammationControler(parameter + 128, value);
}

void Orvana::receivedPitchBendRange(int semitones)
{
    // The range is stored as a fraction of 24 semitones: 12 gives 0.5, anything above 24 is held
    // at 1, and 0 switches the bend off.
    if (semitones > 24) {
        setParameter(kIdPitchBendRange, 1.0f);
        setParameter(kIdPitchBendOn, 1.0f);
    } else {
        setParameter(kIdPitchBendRange, static_cast<float>(semitones) / 24.0f);
        setParameter(kIdPitchBendOn, semitones >= 1 ? 1.0f : 0.0f);
    }
}

void Orvana::handleControl(int parameterId, float value)
{
    setParameter(parameterId, value);
}

void Orvana::TraitEvenement(int note, int velocity, int channel)
{
    if (isEngineThread())
        playAndShowNote(note, velocity, channel);
    else
        mKeyboardNotes.post(note, velocity, channel);
}

void Orvana::playAndShowNote(int note, int velocity, int channel)
{
    playNote(note, velocity, channel);
    if (IOrvanaEdit* edit = getEditorInterface()) {
        if (velocity != 0)
            edit->sendNoteOn(note);
        else
            edit->sendNoteOff(note);
    }
}

void Orvana::playKeyboardNotes()
{
    // Calls playAndShowNote directly, since TraitEvenement would post the notes again if this ran
    // outside an engine scope.
    mKeyboardNotes.drain(mEngine->NoteRingSpace(), [this](const NoteHandOff::Note& note) {
        playAndShowNote(note.note, note.velocity, note.channel);
    });
}

void Orvana::playNote(int note, int velocity, int channel)
{
    mParam.channel = channel;
    mParam.note = note;
    mParam.velocity = velocity;
    mParam.code = velocity != 0 ? kNoteOnCode : kNoteOffCode;
    mEngine->Parametrage(&mParam, kCmdNote);
}

long Orvana::GetEtatMidi()
{
    // Reading and clearing in one step keeps activity flagged in between from being lost.
    return static_cast<long>(mMidiActivity.exchange(0));
}

long Orvana::GetEtatNote(long part)
{
    // Read on the editor's thread: the audio thread publishes them after each block.
    return part >= 0 && part < 8 ? mKeyLamps[part].load(std::memory_order_relaxed) : 0;
}
