#pragma once
#include <memory>
#include <string>

#include "bench/CommandScene.h"
#include "bench/OrvanScenarios.h"
#include "bench/StartupScenario.h"

// Every timed scene behind one face, by name, so the benchmark and the A/B
// runner (which loads two builds side by side) time exactly the same work:
//   idle, full32, pitchsweep, arpeggiator, tail, silentpatch   engine scenes
//   commands                                                     every engine command for every part
//   startup0, startup1, startup16, startup32                     the plug-in's
//                                                                 start-up sound at that many keys
namespace orvana::bench {

class SceneRun {
public:
    virtual ~SceneRun() = default;
    virtual bool Started() = 0;
    virtual void RenderHostBlock() = 0;
    virtual int SoundingVoices() = 0;
};

class EngineSceneRun : public SceneRun {
public:
    EngineSceneRun(Scene scene, float rate, int hostBlock) : mScene(scene), mDriver(rate, hostBlock)
    {
        if (mDriver.Started())
            PrepareScene(mDriver, scene);
    }
    bool Started() override { return mDriver.Started(); }
    void RenderHostBlock() override
    {
        if (mScene == Scene::PitchSweep)
            mSweep.Step(mDriver);
        mDriver.RenderHostBlock();
    }
    int SoundingVoices() override { return mDriver.HeldVoices(); }

private:
    Scene mScene;
    EngineDriver mDriver;
    Sweep mSweep;
};

class StartupSceneRun : public SceneRun {
public:
    StartupSceneRun(int keys, float rate, int hostBlock) : mDriver(hostBlock, rate)
    {
        if (!mDriver.Started())
            return;
        mDriver.RenderSeconds(0.05, rate);
        mDriver.Keys(keys);
        mDriver.RenderSeconds(0.5, rate);  // past the attacks
    }
    bool Started() override { return mDriver.Started(); }
    void RenderHostBlock() override { mDriver.RenderHostBlock(); }
    int SoundingVoices() override { return mDriver.HeldVoices(); }

private:
    InstanceDriver mDriver;
};

class CommandScene : public SceneRun {
public:
    CommandScene(float rate, int hostBlock) : mRun(rate, hostBlock) {}
    bool Started() override { return mRun.Started(); }
    void RenderHostBlock() override { mRun.SendAll(); }
    int SoundingVoices() override { return 0; }

private:
    CommandSceneRun mRun;
};

// Null for an unknown name.
inline std::unique_ptr<SceneRun> OpenScene(const std::string& name, float rate, int hostBlock)
{
    struct Named {
        const char* name;
        Scene scene;
    };
    static const Named engineScenes[] = {
        {"idle", Scene::Idle},
        {"full32", Scene::Full32},
        {"pitchsweep", Scene::PitchSweep},
        {"arpeggiator", Scene::ArpeggiatorChurn},
        {"silentpatch", Scene::SilentFullPatch},
        {"tail", Scene::SilenceAfterLoudChord},
    };
    for (const Named& n : engineScenes)
        if (name == n.name)
            return std::make_unique<EngineSceneRun>(n.scene, rate, hostBlock);
    if (name == "commands")
        return std::make_unique<CommandScene>(rate, hostBlock);
    for (int keys : {0, 1, 16, 32})
        if (name == "startup" + std::to_string(keys))
            return std::make_unique<StartupSceneRun>(keys, rate, hostBlock);
    return nullptr;
}

}  // namespace orvana::bench
