// The stereo instrument.
#include "core/Orvana.h"

AudioEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    return createOrvanaInstance(audioMaster, OrvanaOutputs::stereo);
}
