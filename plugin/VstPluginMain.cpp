// The entry points every plug-in module exports. Compiled into each module (not
// into the system library): symbols from static libraries are never exported.

#include "platform/AudioEffect.h"

#define ORVANA_VST_EXPORT extern "C" __attribute__((visibility("default")))

ORVANA_VST_EXPORT AEffect* VSTPluginMain(audioMasterCallback audioMaster)
{
    // A host that does not know its version is too old to talk to.
    if (audioMaster == nullptr || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    try {
        AudioEffect* effect = createEffectInstance(audioMaster);
        return effect != nullptr ? effect->getAeffect() : nullptr;
    } catch (...) {
        // Nothing may unwind into the host.
        return nullptr;
    }
}

// The name older hosts look up.
ORVANA_VST_EXPORT AEffect* main_macho(audioMasterCallback audioMaster)
{
    return VSTPluginMain(audioMaster);
}
