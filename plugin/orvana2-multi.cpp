// The ten-output instrument: the stereo master pair and one output per part.
#include "core/Orvana.h"
#include "plugin/OrvanaFrontEnd.h"

AudioEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    return createOrvanaInstance(audioMaster, OrvanaOutputs::tenOutputs, orvanaFrontEnd());
}
