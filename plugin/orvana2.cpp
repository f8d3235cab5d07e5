// The stereo instrument.
#include "core/Orvana.h"
#include "plugin/OrvanaFrontEnd.h"

// Creates the plug-in instance with stereo outputs and the shared front end.
AudioEffect* createEffectInstance(audioMasterCallback audioMaster)
{
    return createOrvanaInstance(audioMaster, OrvanaOutputs::stereo, orvanaFrontEnd());
}
