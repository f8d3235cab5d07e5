#pragma once
#include <cstdint>
#include <memory>

#include "engine/ParamOrvan.h"

// The engine as an instance drives it: the operations of COrvan the plug-in
// calls. The instance talks to this seam rather than to COrvan itself so that
// tests can stand a recording engine in its place.
class OrvanaEngine {
public:
    virtual ~OrvanaEngine() = default;

    virtual int Init(const ParamOrvan* param) = 0;
    virtual void Fin() = 0;
    virtual void PanicReStart() = 0;
    virtual bool IsInitialised() const = 0;

    virtual int Parametrage(ParamOrvan* param, OrvanCommand command) = 0;
    virtual int ValideConnection(int64_t source, int64_t input, int64_t part) = 0;
    virtual void LibereConnectionEntree(int64_t input, int64_t source, int64_t part) = 0;
    virtual int GetCarteActive(int64_t part) = 0;
    virtual int NoteRingSpace() const = 0;
    // Samples rendered and not yet served: the next pull serves these first.
    virtual int QueuedSamples() const = 0;

    // outputs[0..9]; *count in: wanted, out: delivered.
    virtual int SortieEchantillons(float** outputs, int offset, int* count, int* waiting) = 0;
    virtual int SortieEchantillonsAdd(float** outputs, int offset, int* count, int* waiting) = 0;
};

// The real engine; the ten-output variant adds one output per part.
std::unique_ptr<OrvanaEngine> createOrvanaEngine(bool partOutputs);

// Replaces what createOrvanaEngine makes (null restores the real engine).
using OrvanaEngineFactory = std::unique_ptr<OrvanaEngine> (*)(bool partOutputs);
void setOrvanaEngineFactory(OrvanaEngineFactory factory);
