/*
 * Memory exhaustion gives null instead of an exception, and the lookup checks the editor's real
 * class before returning it.
 */
#include "editor/OrvanaEditFactory.h"

#include <new>

#include "editor/OrvanaEdit.h"
#include "platform/AudioEffect.h"

AEffEditor* createOrvanaEditor(AudioEffect* instance)
{
    return new (std::nothrow) OrvanaEdit(instance);
}

OrvanaEdit* orvanaEditOf(AudioEffect* instance)
{
    return instance != nullptr ? dynamic_cast<OrvanaEdit*>(instance->getEditor()) : nullptr;
}
