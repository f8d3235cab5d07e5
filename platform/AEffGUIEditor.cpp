/*
 * Passes host editor calls on to the frame that a subclass makes, and copes with having none,
 * since the frame may be null before open and after release. Edit notices go through the effect
 * instead of the frame.
 */
#include "platform/AEffGUIEditor.h"

#include "platform/AudioEffectX.h"

VstInt32 AEffGUIEditor::knobMode = 0;

AEffGUIEditor::AEffGUIEditor(AudioEffect* effect) : AEffEditor(effect)
{
}

AEffGUIEditor::~AEffGUIEditor()
{
    // close must come before forget: forget gives up this editor's reference, after which the
    // frame may be gone. A subclass that released its frame must have nulled the pointer.
    if (frame != nullptr) {
        frame->close();
        frame->forget();
        frame = nullptr;
    }
}

bool AEffGUIEditor::getRect(ERect** result)
{
    if (result == nullptr)
        return false;
    *result = &rect;
    return true;
}

bool AEffGUIEditor::open(void* ptr)
{
    AEffEditor::open(ptr);
    return true;
}

void AEffGUIEditor::close()
{
    if (frame != nullptr)
        frame->close();
    AEffEditor::close();
}

void AEffGUIEditor::idle()
{
    if (frame != nullptr)
        frame->idle();
}

bool AEffGUIEditor::onKeyDown(VstKeyCode& keyCode)
{
    // Only an answer of exactly 1 counts as the key being used.
    return frame != nullptr && frame->onKeyDown(keyCode) == 1;
}

bool AEffGUIEditor::onKeyUp(VstKeyCode& keyCode)
{
    return frame != nullptr && frame->onKeyUp(keyCode) == 1;
}

bool AEffGUIEditor::setKnobMode(VstInt32 mode)
{
    knobMode = mode;
    return true;
}

void AEffGUIEditor::beginEdit(long index)
{
    // The cast gives null for a missing effect or one of another class, and the notice is dropped.
    if (auto* instrument = dynamic_cast<AudioEffectX*>(effect))
        instrument->beginEdit(static_cast<VstInt32>(index));
}

void AEffGUIEditor::endEdit(long index)
{
    if (auto* instrument = dynamic_cast<AudioEffectX*>(effect))
        instrument->endEdit(static_cast<VstInt32>(index));
}

void AEffGUIEditor::doIdleStuff()
{
    if (frame != nullptr)
        frame->redrawNow();
}
