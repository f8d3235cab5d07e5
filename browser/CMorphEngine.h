#pragma once

struct ParamProgramme;
class ISoundMapSupport;

// Blends programmes parameter by parameter, each by the morphing method the
// plug-in names for it.
class CMorphEngine {
public:
    explicit CMorphEngine(ISoundMapSupport* support = nullptr) : mSupport(support) {}
    virtual ~CMorphEngine() = default;

    void setSupport(ISoundMapSupport* support) { mSupport = support; }

    // Writes the blend of the count sources into result for every id of the
    // parameter walk; with no weight above 0 the result stays as it is. Only
    // the result record is written, so it must not be the live programme (null).
    void morph(ParamProgramme* result, const ParamProgramme* const* sources, const float* weights, int count);

private:
    ISoundMapSupport* mSupport;
};
