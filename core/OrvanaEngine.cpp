/*
 * Makes the sound engine that callers use through the OrvanaEngine interface. By default this is a
 * thin wrapper that passes each call straight to a COrvan, but an installed factory takes its
 * place. The choice is made at creation, so a factory set later leaves existing engines as they
 * are.
 */
#include "core/OrvanaEngine.h"

#include "engine/COrvan.h"

namespace {

class COrvanEngine : public OrvanaEngine {
public:
    explicit COrvanEngine(bool partOutputs) { engine_.SetPartOutputs(partOutputs); }

    int Init(const ParamOrvan* param) override { return engine_.Init(param); }
    void Fin() override { engine_.Fin(); }
    void PanicReStart() override { engine_.PanicReStart(); }
    bool IsInitialised() const override { return engine_.IsInitialised(); }
    int Parametrage(ParamOrvan* param, OrvanCommand command) override { return engine_.Parametrage(param, command); }
    int ValideConnection(int64_t source, int64_t input, int64_t part) override
    {
        return engine_.ValideConnection(source, input, part);
    }
    // Input comes before source here, the reverse of ValideConnection: source 3 and input 5 go in
    // as (3, 5) there and (5, 3) here. All are int64_t, so the compiler will not catch a swap.
    void LibereConnectionEntree(int64_t input, int64_t source, int64_t part) override
    {
        engine_.LibereConnectionEntree(input, source, part);
    }
    int GetCarteActive(int64_t part) override { return engine_.GetCarteActive(part); }
    int NoteRingSpace() const override { return engine_.NoteRingSpace(); }
    int QueuedSamples() const override { return engine_.GetQueuedSamples(); }
    int SortieEchantillons(float** outputs, int offset, int* count, int* waiting) override
    {
        return engine_.SortieEchantillons(outputs, offset, count, waiting);
    }
    int SortieEchantillonsAdd(float** outputs, int offset, int* count, int* waiting) override
    {
        return engine_.SortieEchantillonsAdd(outputs, offset, count, waiting);
    }

private:
    COrvan engine_;
};

OrvanaEngineFactory gFactory = nullptr;

}  // namespace

// Passing nullptr brings back the built-in engine for later creations.
void setOrvanaEngineFactory(OrvanaEngineFactory factory)
{
    gFactory = factory;
}

std::unique_ptr<OrvanaEngine> createOrvanaEngine(bool partOutputs)
{
    if (gFactory != nullptr)
        return gFactory(partOutputs);
    return std::make_unique<COrvanEngine>(partOutputs);
}
