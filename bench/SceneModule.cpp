// The benchmark's scenes as a loadable module with a C face, so the A/B
// runner can load the builds of two revisions into one process and time them
// side by side. Everything else in the module stays hidden.
// ORVANA_INSTRUCTION_SET=baseline|avx2|avx512 pins the render path of the
// module's engine (for timing one path against another).

#include <cstdlib>
#include <cstring>

#include "bench/BenchScenes.h"
#include "engine/InstructionSets.h"

#define ORVANA_SCENE_EXPORT extern "C" __attribute__((visibility("default")))

using orvana::bench::SceneRun;

ORVANA_SCENE_EXPORT void* orvana_scene_open(const char* name, float rate, int hostBlock)
{
    if (const char* set = std::getenv("ORVANA_INSTRUCTION_SET")) {
        if (std::strcmp(set, "baseline") == 0)
            PinInstructionSet(InstructionSet::kBaseline);
        else if (std::strcmp(set, "avx2") == 0)
            PinInstructionSet(InstructionSet::kAvx2);
        else if (std::strcmp(set, "avx512") == 0)
            PinInstructionSet(InstructionSet::kAvx512);
    }
    auto run = orvana::bench::OpenScene(name, rate, hostBlock);
    if (!run || !run->Started())
        return nullptr;
    return run.release();
}

ORVANA_SCENE_EXPORT int orvana_scene_voices(void* scene)
{
    return static_cast<SceneRun*>(scene)->SoundingVoices();
}

ORVANA_SCENE_EXPORT void orvana_scene_render(void* scene)
{
    static_cast<SceneRun*>(scene)->RenderHostBlock();
}

ORVANA_SCENE_EXPORT void orvana_scene_close(void* scene)
{
    delete static_cast<SceneRun*>(scene);
}
