#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "core/ParamProgramme.h"

class PluginSpecific;

// Everything the preset browser, the map builder and the morphing need of the
// plug-in. A null programme means the live one. The browser holds a plain
// pointer and never deletes through it.
class ISoundMapSupport {
public:
    // The parameter walk: from -1, follow until -1.
    virtual int getNextParameterID(int id) const = 0;
    virtual float getParameterWeight(int id) const = 0;
    virtual bool isParameterAutomated(int id) const = 0;
    // 0 linear, 1 the most weighted source's value, 2 linear then rounded.
    virtual int getMorphingMethod(int id) const = 0;

    virtual ParamProgramme getDefaultChunk() const = 0;
    virtual ParamProgramme getCurrentChunk() const = 0;
    // Replaces the live programme and re-sends it; callers raise the busy counter.
    virtual void setChunk(const ParamProgramme* programme) = 0;
    virtual void normalizeChunk(ParamProgramme* programme) = 0;
    // Appends value x weight for every id of the walk.
    virtual void getPresetVector(std::vector<float>& vector, const ParamProgramme* programme) const = 0;
    virtual void getMatrixCellVector(std::vector<float>& vector, const ParamProgramme* programme) const = 0;

    // Both on the user-interface thread; nothing without an editor.
    virtual void programChanged() = 0;
    virtual void closeSoundMap() = 0;

    virtual float getParameterValue(int id, const ParamProgramme* programme) const = 0;
    virtual void setParameterValue(int id, ParamProgramme* programme, float value) = 0;

    // The preset walk: from -1, follow until -1; every real preset once.
    virtual int getNextPresetID(int id) const = 0;
    // Selects and loads the preset into the live programme (raising the busy counter).
    virtual void loadPreset(int id) = 0;
    // The preset the instrument's selection is on, as loadPreset takes it;
    // -1 when there is none. Whoever loads presets for a while (the map
    // rebuild) selects it again afterwards.
    virtual int getSelectedPresetID() { return -1; }
    virtual std::string getPresetName(int id) = 0;
    // The preset's top-level bank.
    virtual std::string getPresetAuthor(int id) = 0;
    // The category 0..11 of the preset's sub-bank name.
    virtual int getPresetInstrument(int id) = 0;
    virtual int reservedQueryA() { return 0; }
    virtual int reservedQueryB() { return 0; }

    virtual PluginSpecific* getPluginSpecific() = 0;
    // "save/presetCache.dat", relative to the data folder.
    virtual std::string getDefPresetCacheFName() const = 0;
    // "save/mapBackground.png"; absolute puts the data folder in front.
    virtual std::string getDefMapImageFName(bool absolute) const = 0;
    // The busy counter: the render callbacks output silence while it is not 0.
    virtual std::atomic<int>* getProcessLock() = 0;

protected:
    ~ISoundMapSupport() = default;
};
