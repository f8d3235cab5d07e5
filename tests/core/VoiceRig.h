#pragma once
// The instance rig with an engine that also records its connection calls, in
// one log with the commands, and direct access to the part lists and the
// per-part routing flags.

#include "OrvanaTestRig.h"

#include <string>
#include <vector>

#include "core/ParamCurves.h"
#include "core/ParamIds.h"
#include "engine/ConnectionTables.h"

namespace orvana::test {

// One engine call in the order it was made: a command with its record, or a
// connection made or freed.
struct VoiceOp {
    enum Kind { command, connect, free } kind = command;
    int number = 0;
    ParamOrvan record{};
    int64_t source = 0, input = 0, part = 0;
};

class WiringEngine : public RecordingEngine {
public:
    using RecordingEngine::RecordingEngine;

    int Parametrage(ParamOrvan* param, OrvanCommand command) override
    {
        ops.push_back({VoiceOp::command, command, *param, 0, 0, param->part});
        return RecordingEngine::Parametrage(param, command);
    }
    int ValideConnection(int64_t source, int64_t input, int64_t part) override
    {
        ops.push_back({VoiceOp::connect, 0, {}, source, input, part});
        return 0;
    }
    void LibereConnectionEntree(int64_t input, int64_t source, int64_t part) override
    {
        ops.push_back({VoiceOp::free, 0, {}, source, input, part});
    }

    // "+S>I pP" for a connection from source S to input I of part P, "-S>I pP"
    // for one freed, "cmdN pP" for a command.
    std::vector<std::string> log() const
    {
        std::vector<std::string> lines;
        for (const VoiceOp& op : ops)
            lines.push_back(describe(op));
        return lines;
    }
    // Connections only, without the part.
    std::vector<std::string> wiring() const
    {
        std::vector<std::string> lines;
        for (const VoiceOp& op : ops)
            if (op.kind != VoiceOp::command)
                lines.push_back((op.kind == VoiceOp::connect ? "+" : "-") + std::to_string(op.source) + ">" +
                                std::to_string(op.input));
        return lines;
    }
    std::vector<VoiceOp> commandOps() const
    {
        std::vector<VoiceOp> found;
        for (const VoiceOp& op : ops)
            if (op.kind == VoiceOp::command)
                found.push_back(op);
        return found;
    }
    void clearOps()
    {
        ops.clear();
        clear();
    }

    static std::string describe(const VoiceOp& op)
    {
        if (op.kind == VoiceOp::command)
            return "cmd" + std::to_string(op.number) + " p" + std::to_string(op.part);
        return (op.kind == VoiceOp::connect ? "+" : "-") + std::to_string(op.source) + ">" + std::to_string(op.input) +
               " p" + std::to_string(op.part);
    }

    std::vector<VoiceOp> ops;
};

// The log line of a command sent to a part.
inline std::string cmd(OrvanCommand command, int part)
{
    return WiringEngine::describe({VoiceOp::command, command, {}, 0, 0, part});
}

// The line of a connection from source to input made or freed: without a part
// as wiring() writes it, with one as log() does.
inline std::string wireLine(VoiceOp::Kind kind, int64_t source, int64_t input, int part)
{
    const std::string line = WiringEngine::describe({kind, 0, {}, source, input, part});
    return part < 0 ? line.substr(0, line.rfind(' ')) : line;
}
inline std::string connected(int64_t source, int64_t input, int part = -1)
{
    return wireLine(VoiceOp::connect, source, input, part);
}
inline std::string freed(int64_t source, int64_t input, int part = -1)
{
    return wireLine(VoiceOp::free, source, input, part);
}

inline std::unique_ptr<OrvanaEngine> makeWiringEngine(bool partOutputs)
{
    return std::make_unique<WiringEngine>(partOutputs);
}

// An instance on the default programme, its routing flags as initProcess
// leaves them, no part playing any slot and an empty log.
class VoiceFixture : public OrvanaFixture {
protected:
    void SetUp() override
    {
        OrvanaFixture::SetUp();
        setOrvanaEngineFactory(&makeWiringEngine);
        o = createRecorded();
        ASSERT_NE(o, nullptr);
        wires = static_cast<WiringEngine*>(engine);
        o->initProcess();
        // The start preset is read on the loader's thread: its programme,
        // part lists included, must be in before the lists are cleared.
        settle(o);
        OrvanaVoiceTestAccess::clearPartLists(*o);
        reset();
    }

    void reset()
    {
        wires->clearOps();
        wires->panicCalls = 0;
        editor->notices.clear();
    }
    void playSlot(int slot, const std::vector<int64_t>& parts) { OrvanaVoiceTestAccess::setPartList(*o, slot, parts); }
    ParamProgramme& programme() { return *o->getCurrentProgramme(); }
    ParamSem& sem(int slot) { return programme().sem[slot]; }
    // Stores without applying.
    void store(int id, float value) { ASSERT_TRUE(storeParam(programme(), id, value)) << id; }
    void set(int id, float value) { o->setParameter(id, value); }
    void enableCords() { *paramWord(programme(), kIdCordsEnabled) = 1.0f; }

    Orvana* o = nullptr;
    WiringEngine* wires = nullptr;
};

}  // namespace orvana::test
