// The benchmark's scenes as a loadable module with a C face, so the A/B
// runner can load the builds of two revisions into one process and time them
// side by side. Everything else in the module stays hidden.
// ORVANA_INSTRUCTION_SET=baseline|avx2|avx512 pins the render path of the
// module's engine (for timing one path against another).

#include <cstdlib>
#include <cstring>
#include <memory>

#include "bench/BenchScenes.h"
#include "engine/InstructionSets.h"

#define ORVANA_SCENE_EXPORT extern "C" __attribute__((visibility("default")))

using orvana::bench::SceneRun;

namespace {

// A scene with the set it was opened on pinned for its life: the set in use
// before comes back when it closes.
struct PinnedScene {
    std::unique_ptr<InstructionSetPin> pin;
    std::unique_ptr<SceneRun> run;
};

std::unique_ptr<InstructionSetPin> PinFromEnvironment()
{
    const char* set = std::getenv("ORVANA_INSTRUCTION_SET");
    if (set == nullptr)
        return nullptr;
    if (std::strcmp(set, "baseline") == 0)
        return std::make_unique<InstructionSetPin>(InstructionSet::kBaseline);
    if (std::strcmp(set, "avx2") == 0)
        return std::make_unique<InstructionSetPin>(InstructionSet::kAvx2);
    if (std::strcmp(set, "avx512") == 0)
        return std::make_unique<InstructionSetPin>(InstructionSet::kAvx512);
    return nullptr;
}

SceneRun& Run(void* scene)
{
    return *static_cast<PinnedScene*>(scene)->run;
}

}  // namespace

ORVANA_SCENE_EXPORT void* orvana_scene_open(const char* name, float rate, int hostBlock)
{
    auto scene = std::make_unique<PinnedScene>();
    scene->pin = PinFromEnvironment();
    scene->run = orvana::bench::OpenScene(name, rate, hostBlock);
    if (!scene->run || !scene->run->Started())
        return nullptr;
    return scene.release();
}

ORVANA_SCENE_EXPORT int orvana_scene_voices(void* scene)
{
    return Run(scene).SoundingVoices();
}

ORVANA_SCENE_EXPORT void orvana_scene_render(void* scene)
{
    Run(scene).RenderHostBlock();
}

ORVANA_SCENE_EXPORT void orvana_scene_close(void* scene)
{
    delete static_cast<PinnedScene*>(scene);
}
