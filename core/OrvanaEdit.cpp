#include "core/OrvanaEdit.h"

OrvanaEdit::OrvanaEdit(AudioEffect* effect) : AEffEditor(effect) {}

OrvanaEdit::~OrvanaEdit() = default;

bool OrvanaEdit::getRect(ERect** rect)
{
    if (rect == nullptr)
        return false;
    *rect = &rect_;
    return true;
}

void OrvanaEdit::setParameter(long index, float value)
{
    // The widgets bound to the id, the highlight fan-out and the toolbar's
    // "modified" mark exist only while the window is open.
    if (!isOpen())
        return;
}

void OrvanaEdit::sendNoteOn(int note)
{
    if (note >= kFirstKey && note <= kLastKey)
        heldKeys_[note - kFirstKey] = true;
}

void OrvanaEdit::sendNoteOff(int note)
{
    if (note >= kFirstKey && note <= kLastKey)
        heldKeys_[note - kFirstKey] = false;
}

bool OrvanaEdit::isKeyHeld(int note) const
{
    return note >= kFirstKey && note <= kLastKey && heldKeys_[note - kFirstKey];
}

void OrvanaEdit::programChanged()
{
    programChangedPending_ = true;
}

bool OrvanaEdit::takeProgramChanged()
{
    return programChangedPending_.exchange(false);
}

void OrvanaEdit::closeSoundMap() {}
