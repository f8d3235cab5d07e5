#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "support/EverySetRig.h"
#include "engine/CFiltrage.h"
#include "engine/EngineTables.h"
#include "engine/InstructionSets.h"
#include "SignalFixtures.h"

using orvana::test::TestSignal;

namespace {

constexpr float kRate = 44100.0f;

// A filter whose sounding voices each get their own settings and input.
struct VoicesRig {
    EngineTables& tables;
    CFiltrage filter;
    ParamFiltrage param;
    std::vector<std::unique_ptr<TestSignal>> inputs;
    std::vector<BufferAudio*> outputs;

    explicit VoicesRig(EngineTables& t) : tables(t), inputs(kNbVoices), outputs(kNbVoices, nullptr)
    {
        param.expTable = tables.exponential;
        param.expSize = kExpTableSize;
        param.expStart = kExpRangeStart;
        param.expEnd = kExpRangeEnd;
        EXPECT_EQ(filter.Init(param, CFiltrage::kInitMode, kRate), 0);
    }

    // Voice v's settings differ from its neighbours': type, slope, cutoff and resonance.
    void Sound(int v)
    {
        param.voice = v;
        param.cutoff = 300.0f + 170.0f * v;
        param.resonance = 0.4f * (v % 5);
        param.type = v % 3 == 0 ? CFiltrage::kHighPass : CFiltrage::kLowPass;
        filter.Parametrage(param, CFiltrage::kCmdCutoff);
        param.type = v % 2;
        filter.Parametrage(param, CFiltrage::kCmdSlope);
        inputs[v] = std::make_unique<TestSignal>();
        filter.SetAdrBufferInput(inputs[v]->get(), v);
        outputs[v] = filter.GetAdrOutput(v);
        param.voiceState = kVoiceSounding;
        filter.Parametrage(param, CFiltrage::kCmdVoiceState);
    }

    // Voice v's input for block b: a sawtooth of its own pitch.
    void Feed(int v, int b)
    {
        const double hz = 90.0 + 37.0 * v;
        for (int i = 0; i < kBlockLength; ++i) {
            const double t = static_cast<double>(b * kBlockLength + i) * hz / kRate;
            inputs[v]->data()[i] = static_cast<float>(t - std::floor(t) - 0.5);
        }
    }
};

// Voices 0..voiceCount-1 rendered for `blocks` blocks on every instruction
// set, one voice's samples a row: setUp(rig) sets the voices up after they
// sound, block(rig, b) feeds block b. With voicesAhead, the filter runs as
// the second of a pair whose first sounds that many voices, so its voices
// take the lanes after them. Every path must match the baseline's samples to
// the bit; answers the baseline's.
template <class SetUp, class Block>
std::vector<std::vector<float>> ExpectEveryPathRendersAsTheBaseline(EngineTables& tables, int voiceCount, int blocks,
                                                                    SetUp setUp, Block block, int voicesAhead = 0)
{
    std::vector<std::vector<float>> baseline;
    orvana::test::ForEachInstructionSet([&](InstructionSet set) {
        VoicesRig rig(tables);
        for (int v = 0; v < voiceCount; ++v)
            rig.Sound(v);
        setUp(rig);
        VoicesRig ahead(tables);
        for (int v = 0; v < voicesAhead; ++v)
            ahead.Sound(v);
        std::vector<std::vector<float>> rendered(static_cast<size_t>(voiceCount));
        for (int b = 0; b < blocks; ++b) {
            block(rig, b);
            for (int v = 0; v < voicesAhead; ++v)
                ahead.Feed(v, b);
            if (voicesAhead > 0)
                CFiltrage::Filtrage(ahead.filter, rig.filter);
            else
                rig.filter.Filtrage();
            for (int v = 0; v < voiceCount; ++v) {
                const float* out = rig.outputs[static_cast<size_t>(v)]->data;
                rendered[static_cast<size_t>(v)].insert(rendered[static_cast<size_t>(v)].end(), out,
                                                        out + kBlockLength);
            }
        }
        if (set == InstructionSet::kBaseline) {
            baseline = rendered;
            return;
        }
        for (int v = 0; v < voiceCount; ++v)
            EXPECT_EQ(std::memcmp(rendered[static_cast<size_t>(v)].data(), baseline[static_cast<size_t>(v)].data(),
                                  sizeof(float) * baseline[static_cast<size_t>(v)].size()),
                      0)
                << "voice " << v;
    });
    return baseline;
}

}  // namespace

// Voices are filtered side by side in groups; each must come out as it does
// when it is the only voice, whatever the number of voices and their place in
// a group. Only the shared denormal dither (1e-30) differs between the runs.
TEST(CFiltrageVoices, EachVoiceSoundsAsItDoesAlone)
{
    EngineTables tables;
    ASSERT_EQ(tables.Build(), 0);
    const std::vector<std::vector<int>> cases = {
        {7}, {0, 1, 2, 3}, {0, 2, 3, 5, 31}, {1, 4, 6, 8, 9, 12, 13, 17, 20, 22, 25, 30, 31}, {},  // every voice
    };
    for (std::vector<int> voices : cases) {
        if (voices.empty())
            for (int v = 0; v < kNbVoices; ++v)
                voices.push_back(v);
        SCOPED_TRACE(::testing::Message() << voices.size() << " voices");
        VoicesRig together(tables);
        std::vector<std::unique_ptr<VoicesRig>> alone;
        for (int v : voices) {
            together.Sound(v);
            alone.push_back(std::make_unique<VoicesRig>(tables));
            alone.back()->Sound(v);
        }
        double worst = 0.0;
        double peak = 0.0;
        for (int b = 0; b < 200; ++b) {
            for (size_t k = 0; k < voices.size(); ++k) {
                together.Feed(voices[k], b);
                alone[k]->Feed(voices[k], b);
                alone[k]->filter.Filtrage();
            }
            together.filter.Filtrage();
            for (size_t k = 0; k < voices.size(); ++k) {
                const float* a = together.outputs[static_cast<size_t>(voices[k])]->data;
                const float* e = alone[k]->outputs[static_cast<size_t>(voices[k])]->data;
                for (int i = 0; i < kBlockLength; ++i) {
                    worst = std::max(worst, static_cast<double>(std::fabs(a[i] - e[i])));
                    peak = std::max(peak, static_cast<double>(std::fabs(a[i])));
                }
            }
        }
        EXPECT_GT(peak, 0.1);
        EXPECT_LT(worst, 1e-6);
    }
}

// Two filters run as a pair, their voices side by side, render what the two
// render one after the other, to the bit, on every instruction-set path. When
// the second reads the first's outputs (as its audio or as a modulation) the
// pair must still hear the first's current block, also when that wiring
// comes after the pair has run.
TEST(CFiltrageVoices, APairRendersWhatTheTwoRenderInTurn)
{
    EngineTables tables;
    ASSERT_EQ(tables.Build(), 0);
    enum class Wiring { Apart, SecondFiltersTheFirst, SecondModulatedByTheFirst };
    const std::vector<int> firstVoices = {0, 2, 3, 5, 31};
    std::vector<int> secondVoices;
    for (int v = 0; v < kNbVoices; ++v)
        if (v != 4 && v != 9)
            secondVoices.push_back(v);
    orvana::test::ForEachInstructionSet([&](InstructionSet) {
        for (Wiring wiring : {Wiring::Apart, Wiring::SecondFiltersTheFirst, Wiring::SecondModulatedByTheFirst}) {
            SCOPED_TRACE(::testing::Message() << "wiring " << static_cast<int>(wiring));
            VoicesRig pairFirst(tables), pairSecond(tables), turnFirst(tables), turnSecond(tables);
            for (int v : firstVoices) {
                pairFirst.Sound(v);
                turnFirst.Sound(v);
            }
            for (int v : secondVoices) {
                pairSecond.Sound(v);
                turnSecond.Sound(v);
            }
            bool same = true;
            for (int b = 0; b < 60 && same; ++b) {
                // Wired after some blocks: the pair notices the change.
                if (b == 20) {
                    if (wiring == Wiring::SecondFiltersTheFirst) {
                        pairSecond.filter.SetAdrBufferInput(pairFirst.outputs[3], 3);
                        turnSecond.filter.SetAdrBufferInput(turnFirst.outputs[3], 3);
                    } else if (wiring == Wiring::SecondModulatedByTheFirst) {
                        EXPECT_EQ(
                            pairSecond.filter.SetAdrBufferModulation(CFiltrage::kModCutoff, pairFirst.outputs[5], 7, 1),
                            0);
                        EXPECT_EQ(
                            turnSecond.filter.SetAdrBufferModulation(CFiltrage::kModCutoff, turnFirst.outputs[5], 7, 1),
                            0);
                    }
                }
                for (int v : firstVoices) {
                    pairFirst.Feed(v, b);
                    turnFirst.Feed(v, b);
                }
                for (int v : secondVoices) {
                    pairSecond.Feed(v, b);
                    turnSecond.Feed(v, b);
                }
                CFiltrage::Filtrage(pairFirst.filter, pairSecond.filter);
                turnFirst.filter.Filtrage();
                turnSecond.filter.Filtrage();
                for (int v = 0; v < kNbVoices; ++v) {
                    if (pairFirst.outputs[v])
                        same = same && std::memcmp(pairFirst.outputs[v]->data, turnFirst.outputs[v]->data,
                                                   sizeof(float) * kBlockLength) == 0;
                    if (pairSecond.outputs[v])
                        same = same && std::memcmp(pairSecond.outputs[v]->data, turnSecond.outputs[v]->data,
                                                   sizeof(float) * kBlockLength) == 0;
                }
                EXPECT_TRUE(same) << "block " << b;
            }
        }
    });
}

// The vector paths read the feedback's tanh table their own way (rows of it
// in registers, fewer rows while every lane reads low entries) and carry the
// stages' inputs their own way. Driven from silence up to far past the
// table's end, with every voice count's padding and voices starting again,
// every path must render the baseline's samples to the bit. The low-pass
// 24 dB voices output the last stage, from which the test checks that every
// entry, and the range beyond the table, was read.
TEST(CFiltrageVoices, EveryInstructionSetReadsTheWholeTanhTableAsTheBaselineDoes)
{
    EngineTables tables;
    ASSERT_EQ(tables.Build(), 0);
    constexpr int kBlocks = 400;
    for (int voiceCount : {1, 5, 27, kNbVoices}) {
        SCOPED_TRACE(::testing::Message() << voiceCount << " voices");
        const auto setUp = [voiceCount](VoicesRig& rig) {
            for (int v = 0; v < voiceCount; ++v) {
                rig.param.voice = v;
                rig.param.cutoff = 200.0f + 90.0f * v;
                rig.param.resonance = 3.0f + v;
                rig.param.type = v % 4 == 3 ? CFiltrage::kHighPass : CFiltrage::kLowPass;
                rig.filter.Parametrage(rig.param, CFiltrage::kCmdCutoff);
            }
        };
        const auto block = [voiceCount](VoicesRig& rig, int b) {
            // Some voices pause and start again: a start clears the
            // stages' previous inputs but not their outputs.
            if (b == kBlocks / 2 || b == kBlocks / 2 + 3) {
                for (int v = 1; v < voiceCount; v += 3) {
                    rig.param.voice = v;
                    rig.param.voiceState = b == kBlocks / 2 ? kVoiceIdle : kVoiceSounding;
                    rig.filter.Parametrage(rig.param, CFiltrage::kCmdVoiceState);
                }
            }
            const float gain = 40.0f * static_cast<float>(b) / kBlocks;
            for (int v = 0; v < voiceCount; ++v) {
                rig.Feed(v, b);
                for (int i = 0; i < kBlockLength; ++i)
                    rig.inputs[static_cast<size_t>(v)]->data()[i] *= gain;
            }
        };
        const std::vector<std::vector<float>> baseline = ExpectEveryPathRendersAsTheBaseline(tables, voiceCount,
                                                                                             kBlocks, setUp, block);
        std::vector<bool> entryRead(kTanhTableSize, false);
        for (int v = 0; v < voiceCount; ++v) {
            if (v % 4 == 3 || v % 2 == 0)  // not a low-pass 24 dB voice
                continue;
            for (float last : baseline[static_cast<size_t>(v)])
                entryRead[std::min(static_cast<size_t>(std::fabs(0.75f * last) * 10.0f), entryRead.size() - 1)] = true;
        }
        if (voiceCount > 1) {
            EXPECT_EQ(std::count(entryRead.begin(), entryRead.end(), true), kTanhTableSize);
        }
    }
}

// The engine's push each block, one call for the voices of a mask, must leave
// the filter where the cutoff and state commands, sent voice by voice, leave
// it: the cutoff with its drift applied, the type, the resonance, and a voice
// falling silent cleared. Voices outside the mask keep what they had.
TEST(CFiltrageVoices, TheVoicesPushSetsWhatTheCommandsSet)
{
    EngineTables tables;
    ASSERT_EQ(tables.Build(), 0);
    VoicesRig pushed(tables), commanded(tables);
    for (int v = 0; v < kNbVoices; ++v) {
        pushed.Sound(v);
        commanded.Sound(v);
    }
    float cutoff[kNbVoices], drift[kNbVoices], resonance[kNbVoices];
    int64_t state[kNbVoices];
    for (int b = 0; b < 40; ++b) {
        // Every third voice is left out; voice 6 falls silent for a while.
        uint32_t mask = 0;
        for (int v = 0; v < kNbVoices; ++v) {
            cutoff[v] = 150.0f + 61.0f * v + 97.0f * static_cast<float>(b % 7);
            drift[v] = 1.0f + 0.003f * static_cast<float>(v - b % 5);
            resonance[v] = 0.1f * static_cast<float>((v + b) % 9);
            state[v] = v == 6 && b >= 10 && b < 20 ? kVoiceIdle : kVoiceSounding;
            if ((v + b) % 3 == 0)
                continue;
            mask |= 1u << v;
            const int64_t type = v < 16 ? CFiltrage::kHighPass : CFiltrage::kLowPass;
            commanded.param.voice = v;
            commanded.param.cutoff = cutoff[v] * drift[v];
            commanded.param.resonance = resonance[v];
            commanded.param.type = type;
            commanded.filter.Parametrage(commanded.param, CFiltrage::kCmdCutoff);
            commanded.param.voiceState = state[v];
            commanded.filter.Parametrage(commanded.param, CFiltrage::kCmdVoiceState);
        }
        pushed.filter.SetVoices(mask & 0xFFFFu, cutoff, drift, resonance, CFiltrage::kHighPass, state);
        pushed.filter.SetVoices(mask & ~0xFFFFu, cutoff, drift, resonance, CFiltrage::kLowPass, state);
        for (int v = 0; v < kNbVoices; ++v) {
            pushed.Feed(v, b);
            commanded.Feed(v, b);
        }
        pushed.filter.Filtrage();
        commanded.filter.Filtrage();
        for (int v = 0; v < kNbVoices; ++v) {
            ASSERT_EQ(
                std::memcmp(pushed.outputs[static_cast<size_t>(v)]->Storage(),
                            commanded.outputs[static_cast<size_t>(v)]->Storage(),
                            sizeof(float) * static_cast<size_t>(pushed.outputs[static_cast<size_t>(v)]->Length())),
                0)
                << "block " << b << ", voice " << v;
            EXPECT_EQ(pushed.filter.GetQ(v), commanded.filter.GetQ(v));
        }
    }
}

// The vector paths choose a run's outputs once when its voices share their
// type and slope, lane by lane otherwise. Each mix of types and slopes must
// render what the baseline renders, to the bit, on every path.
TEST(CFiltrageVoices, EveryMixOfTypesAndSlopesRendersAsTheBaselineDoes)
{
    EngineTables tables;
    ASSERT_EQ(tables.Build(), 0);
    struct Mix {
        const char* name;
        bool (*highPass)(int v);
        bool (*slope24)(int v);
    };
    const Mix mixes[] = {
        {"low-pass 12 dB", [](int) { return false; }, [](int) { return false; }},
        {"low-pass 24 dB", [](int) { return false; }, [](int) { return true; }},
        {"high-pass 12 dB", [](int) { return true; }, [](int) { return false; }},
        {"high-pass 24 dB", [](int) { return true; }, [](int) { return true; }},
        {"low-pass, one voice 24 dB", [](int) { return false; }, [](int v) { return v == 13; }},
        {"high-pass, one voice 12 dB", [](int) { return true; }, [](int v) { return v != 6; }},
        {"one voice high-pass", [](int v) { return v == 19; }, [](int) { return false; }},
    };
    constexpr int kVoices = 20;  // one run of three registers, the last half empty
    for (const Mix& mix : mixes) {
        SCOPED_TRACE(mix.name);
        const auto setUp = [&mix](VoicesRig& rig) {
            for (int v = 0; v < kVoices; ++v) {
                rig.param.voice = v;
                rig.param.cutoff = 400.0f + 150.0f * v;
                rig.param.resonance = 2.0f;
                rig.param.type = mix.highPass(v) ? CFiltrage::kHighPass : CFiltrage::kLowPass;
                rig.filter.Parametrage(rig.param, CFiltrage::kCmdCutoff);
                rig.param.type = mix.slope24(v) ? 1 : 0;
                rig.filter.Parametrage(rig.param, CFiltrage::kCmdSlope);
            }
        };
        const auto block = [](VoicesRig& rig, int b) {
            for (int v = 0; v < kVoices; ++v)
                rig.Feed(v, b);
        };
        ExpectEveryPathRendersAsTheBaseline(tables, kVoices, 30, setUp, block);
    }
}

// The vector paths leave the dither out of squares of samples too loud for
// it to move (it is below 1e-30). Inputs rising through that bound, with
// squares holding samples on both sides of it and a voice falling silent now
// and then, must render what the baseline renders, to the bit, on every path.
TEST(CFiltrageVoices, InputsAsQuietAsTheDitherRenderAsTheBaselineDoes)
{
    EngineTables tables;
    ASSERT_EQ(tables.Build(), 0);
    constexpr int kVoices = 12;
    const auto setUp = [](VoicesRig&) {};
    const auto block = [](VoicesRig& rig, int b) {
        for (int v = 0; v < kVoices; ++v) {
            rig.Feed(v, b);
            // From 1e-30 up to 1e-10, each voice a little apart.
            const float scale = std::pow(10.0f, -30.0f + 0.2f * static_cast<float>(b) + 0.05f * static_cast<float>(v));
            for (int i = 0; i < kBlockLength; ++i)
                rig.inputs[static_cast<size_t>(v)]->data()[i] *= v == 5 && b % 4 == 0 ? 0.0f : scale;
        }
    };
    ExpectEveryPathRendersAsTheBaseline(tables, kVoices, 100, setUp, block);
}

// The vector paths work out eight voices' cutoffs, resonances and gains at
// once, each branch of the baseline a blend, and read and write the voices'
// values in place when a register's voices are consecutive, one by one when
// they are not. With voices falling silent and starting again in a pattern
// that moves every block, and each voice's cutoff and resonance modulation
// running through the exponential table's ends, the clamps, infinities and
// NaN, every path must render the baseline's samples and report its cutoff,
// Q and feedback gain, to the bit.
TEST(CFiltrageVoices, VoicesEnteringAndLeavingWithCutoffsAtTheClampsRenderAsTheBaselineDoes)
{
    EngineTables tables;
    ASSERT_EQ(tables.Build(), 0);
    const float nan = std::nanf("");
    const float inf = HUGE_VALF;
    // Cutoff modulation sums, in powers of 256: the table's ends, just inside
    // them (2.9995 falls in its last step), beyond them, zero (the cutoff
    // unchanged) and values that are not numbers.
    const float sums[] = {0.0f,  -3.0f,  -2.9999998f, 2.9999998f, 2.9995f, 3.0f,  0.37f, -1.2f,
                          40.0f, -40.0f, inf,         -inf,       nan,     1e-7f, 0.0f,  -0.5f};
    // Cutoffs (Hz) and resonance modulation: at and beyond the clamps; the
    // tiny and huge cutoffs keep the table's ends inside the clamps.
    const float cutoffs[] = {50.0f, 110.0f, 110.00001f, 900.0f, 12600.0f, 20000.0f, nan, inf, 2500.0f, 1e-4f, 1e11f};
    const float resonances[] = {0.0f, -5.0f, 0.9f, 2.4f, 60.0f, nan, -0.0f};
    constexpr int kBlocks = 60;
    std::vector<std::unique_ptr<TestSignal>> cutoffMod, resonanceMod;
    std::vector<std::vector<uint32_t>> reported;
    const auto setUp = [&](VoicesRig& rig) {
        cutoffMod.clear();
        resonanceMod.clear();
        for (int v = 0; v < kNbVoices; ++v) {
            cutoffMod.push_back(std::make_unique<TestSignal>());
            resonanceMod.push_back(std::make_unique<TestSignal>());
            ASSERT_EQ(rig.filter.SetAdrBufferModulation(CFiltrage::kModEnvelope, cutoffMod.back()->get(), v, 0), 0);
            ASSERT_EQ(rig.filter.SetAdrBufferModulation(CFiltrage::kModResonance, resonanceMod.back()->get(), v, 1), 0);
        }
    };
    const auto block = [&](VoicesRig& rig, int b) {
        auto& log = reported[static_cast<size_t>(ActiveInstructionSet())];
        for (int v = 0; v < kNbVoices; ++v) {
            for (float value : {rig.filter.GetCutoff(v), rig.filter.GetQ(v), rig.filter.GetK(v)}) {
                uint32_t bits;
                std::memcpy(&bits, &value, sizeof bits);
                log.push_back(bits);
            }
            // A voice pauses for a block or two, in a pattern that moves
            // through the registers' lanes.
            rig.param.voice = v;
            rig.param.voiceState = (v * 5 + b) % 7 == 0 || (v * 3 + b) % 11 == 0 ? kVoiceIdle : kVoiceSounding;
            rig.filter.Parametrage(rig.param, CFiltrage::kCmdVoiceState);
            // The cutoff holds for a few blocks now and then, so the gain does.
            rig.param.cutoff = cutoffs[static_cast<size_t>(v + b / 3) % std::size(cutoffs)];
            rig.param.resonance = v % 4 == 1 ? -2.0f : 1.5f * static_cast<float>(v % 5);
            rig.param.type = v % 3 == 0 ? CFiltrage::kHighPass : CFiltrage::kLowPass;
            rig.filter.Parametrage(rig.param, CFiltrage::kCmdCutoff);
            cutoffMod[static_cast<size_t>(v)]->Fill(sums[static_cast<size_t>(v * 7 + b) % std::size(sums)]);
            resonanceMod[static_cast<size_t>(v)]->Fill(
                resonances[static_cast<size_t>(v + 2 * b) % std::size(resonances)]);
            rig.Feed(v, b);
        }
    };
    // Alone, and behind a filter of thirteen voices: its lanes start mid-register
    // and reach into a second run of registers.
    for (int voicesAhead : {0, 13}) {
        SCOPED_TRACE(::testing::Message() << voicesAhead << " voices ahead");
        reported.assign(static_cast<size_t>(BestInstructionSet()) + 1, {});
        ExpectEveryPathRendersAsTheBaseline(tables, kNbVoices, kBlocks, setUp, block, voicesAhead);
        for (size_t set = 1; set < reported.size(); ++set)
            EXPECT_EQ(reported[set], reported[0]) << "instruction set " << set;
    }
}
