/*
 * Stands in for the plug-in side that the browser talks to, keeping its state in public members
 * that a test fills in and reads back. Presets live in a vector whose order is also the order of
 * the preset walk, and loading one copies its programme into live. Parameter calls act on the
 * programme they are given, or on live when that is null. Counters and id lists record the calls,
 * and the inherited busy counter is sampled inside loads and chunk changes so a test can check
 * what was held at that moment.
 */
#pragma once
// A recording fake of the browser's contract: in-memory presets and
// programmes on a small parameter walk, with the generic half (walk, codec,
// category map, preset vector, busy counter) of the real one.

#include "common/PluginSpecific.h"
#include "core/SoundMapSupportImpl.h"
#include "presets/CCPFileIO.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvana::test {

class RecordingSoundMap : public SoundMapSupportImpl {
public:
    struct Preset {
        int id = 0;
        std::string name, author;
        int category = 0;
        ParamProgramme programme{};
    };

    // Ids 0..9 (automated) and 20..22; every one weighs 1 unless set.
    RecordingSoundMap()
    {
        // Both bounds are included, giving 13 parameters. The walk steps from 9 to 20, so code
        // that assumes unbroken ids shows up. addPreset relies on these sections being in place.
        addParamSection({0, 9, 1});
        addParamSection({20, 22, 0});
    }

    // A preset whose parameter id holds value id + 1 scaled by seed, unless given.
    Preset& addPreset(const std::string& name, const std::string& author, int category, float seed = 0.0f)
    {
        Preset preset;
        // The id comes from the current size, so it is unique only while presets are appended;
        // after an erase, the next preset could get an id already in use.
        preset.id = GetId(0, 0, static_cast<int>(presets.size()));
        preset.name = name;
        preset.author = author;
        preset.category = category;
        // The walk both starts and ends at -1. With seed 0.5, id 3 gets 0.5 * 4 = 2 and id 20 gets
        // 10.5; the default seed leaves every value at 0.
        for (int id = getNextParameterID(-1); id != -1; id = getNextParameterID(id))
            *preset.programme.floatWord(id) = seed * static_cast<float>(id + 1);
        presets.push_back(preset);
        // The reference points into the vector, so a later addPreset may invalidate it. Pointers
        // from find have the same limit.
        return presets.back();
    }

    const Preset* find(int id) const
    {
        const auto it = std::find_if(presets.begin(), presets.end(), [id](const Preset& p) { return p.id == id; });
        return it != presets.end() ? &*it : nullptr;
    }

    float getParameterWeight(int id) const override
    {
        const auto it = weights.find(id);
        return it != weights.end() ? it->second : 1.0f;
    }
    int getMorphingMethod(int id) const override
    {
        const auto it = methods.find(id);
        return it != methods.end() ? it->second : 0;
    }
    ParamProgramme getDefaultChunk() const override { return ParamProgramme{}; }
    ParamProgramme getCurrentChunk() const override
    {
        ++currentChunks;
        return live;
    }
    void setChunk(const ParamProgramme* programme) override
    {
        ++setChunks;
        // Sampled before live changes, so it shows whether the caller already held the busy
        // counter.
        busyAtSetChunk.push_back(getProcessLock()->load());
        live = *programme;
    }
    void normalizeChunk(ParamProgramme*) override {}
    void getMatrixCellVector(std::vector<float>&, const ParamProgramme*) const override {}
    void programChanged() override { ++programChanges; }
    void closeSoundMap() override { ++soundMapCloses; }
    float getParameterValue(int id, const ParamProgramme* programme) const override
    {
        // In this const method both choices are const lvalues, so no temporary copy is made and
        // word stays valid. An id without a word reads as 0.
        const float* word = (programme != nullptr ? *programme : live).floatWord(id);
        return word != nullptr ? *word : 0.0f;
    }
    void setParameterValue(int id, ParamProgramme* programme, float value) override
    {
        // Counts even when the id has no word and the value is dropped below.
        ++setParameterValues;
        if (programme == nullptr)
            liveSets.push_back(id);
        if (float* word = (programme != nullptr ? *programme : live).floatWord(id))
            *word = value;
    }
    int getNextPresetID(int id) const override
    {
        // A negative id starts the walk at the first preset; the last preset and an unknown id
        // both give -1.
        if (presets.empty())
            return -1;
        if (id < 0)
            return presets.front().id;
        for (size_t i = 0; i + 1 < presets.size(); ++i)
            if (presets[i].id == id)
                return presets[i + 1].id;
        return -1;
    }
    // As the plug-in's selection does: under the busy counter.
    void loadPreset(int id) override
    {
        // Raised before the sample, so busyAtLoad holds 1 when nothing else is busy.
        getProcessLock()->fetch_add(1);
        ++loads;
        loadedIds.push_back(id);
        busyAtLoad.push_back(getProcessLock()->load());
        try {
            if (onLoad)
                onLoad(id);
        } catch (...) {
            // Lowers the counter again when onLoad throws. The load stays in the records, but live
            // keeps its old programme.
            getProcessLock()->fetch_sub(1);
            throw;
        }
        // Looked up after onLoad, which may have changed the presets; an unknown id leaves live as
        // it was.
        if (const Preset* preset = find(id))
            live = preset->programme;
        getProcessLock()->fetch_sub(1);
    }
    // The instrument's selection as the test sets it; loads leave it alone.
    int getSelectedPresetID() override { return selectedId; }
    std::string getPresetName(int id) override
    {
        const Preset* preset = find(id);
        return preset != nullptr ? preset->name : std::string();
    }
    std::string getPresetAuthor(int id) override
    {
        const Preset* preset = find(id);
        return preset != nullptr ? preset->author : std::string();
    }
    int getPresetInstrument(int id) override
    {
        const Preset* preset = find(id);
        return preset != nullptr ? preset->category : 0;
    }
    PluginSpecific* getPluginSpecific() override { return specific.get(); }
    std::string getDefPresetCacheFName() const override { return std::string("save/") + CCPFileIO::PRESETMAPCACHE; }
    std::string getDefMapImageFName(bool absolute) const override
    {
        // The absolute form needs imageRoot set first: "/tmp/a" gives "/tmp/a/save/" and the image
        // name.
        return (absolute ? imageRoot + "/" : std::string()) + "save/" + CCPFileIO::PRESETMAPIMAGE;
    }

    std::vector<Preset> presets;
    ParamProgramme live{};
    std::map<int, float> weights;
    std::map<int, int> methods;
    // Called inside every load, before the programme changes; may throw.
    std::function<void(int id)> onLoad;
    std::unique_ptr<PluginSpecific> specific{createOrvanaPluginSpecific()};
    std::string imageRoot;
    int selectedId = -1;

    int loads = 0, setChunks = 0, setParameterValues = 0, programChanges = 0, soundMapCloses = 0;
    // Mutable because getCurrentChunk is const yet has to count its calls.
    mutable int currentChunks = 0;
    std::vector<int> liveSets;  // ids set in the live programme, in order
    std::vector<int> loadedIds;
    std::vector<int> busyAtLoad, busyAtSetChunk;  // the counter as each call found it
};

}  // namespace orvana::test
