/*
 * Turns one stored parameter value into the short text shown beside its control. The entry
 * function empties the buffer, sorts the id into slot host, slot internal or global ranges, and
 * passes it to one of three writers. Each writer reads the programme, runs the value through a
 * parameter curve or a choice table, and prints through a shared Writer. Some texts also depend on
 * a second parameter, such as a sync switch, so they can change while their own value stays the
 * same. Ids without a case keep the empty text.
 */
#include "core/ParamValueText.h"

#include "core/ParamCurves.h"
#include "core/ParamIds.h"

#include <cmath>
#include <cstdio>

namespace {

// The position in each table is the choice number, so reordering entries changes the name a stored
// value shows. The table lengths must match the counts passed to choiceIndex.
const char* const kLfoWaves[6] = {"Rand", "Noise", "Square", "Saw up", "Saw down", "Sine"};
const char* const kLfoTriggers[3] = {"mono", "trigg", "free"};
const char* const kRanges[6] = {"+ 2 octaves", "+ 1 octave 1 fifth", "+ 1 octave", "+ 1 fifth",
                                "Default",     "- 1 octave"};
// The trailing blanks in the arpeggiator names are part of the displayed text.
const char* const kArpModes[5] = {"key match ", "Random ", "backward-forward ", "decreasing ", "increassing"};
const char* const kArpOctaves[4] = {"1 octave  ", "2 octaves ", "3 octaves ", "4 octaves "};
const char* const kArpRepeats[4] = {"1 Repeat ", "2 Repeat ", "3 Repeat ", "4 Repeat "};

// n * x truncated, kept within 0..n-1; NaN picks the first.
int choiceIndex(float x, int n)
{
    // The negated test also catches NaN, for which x <= 0 would be false.
    if (!(x > 0.0f))
        return 0;
    // With six choices, 0.5 gives 3 and picks "Saw up"; 1.0 gives 6, one past the end, and is held
    // at 5, "Sine".
    const float t = x * static_cast<float>(n);
    // The limit is tested before the cast because converting a float too large for int is
    // undefined.
    return t >= static_cast<float>(n) ? n - 1 : static_cast<int>(t);
}

// Truncation toward zero that stays defined for any float.
int truncated(float v)
{
    return static_cast<int>(truncateToRange(v, -1000000000, 1000000000));
}

// Borrows the caller's buffer without owning it. Every call prints from the start of the buffer,
// so a later call replaces the text instead of adding to it.
struct Writer {
    char* dst;
    std::size_t size;

    template <typename... Args>
    void format(const char* fmt, Args... args) const
    {
        // snprintf cuts the text at size - 1 characters and terminates it. The arguments go
        // through C varargs, so their types must match the format: %d needs an int, and a float
        // arrives as a double.
        std::snprintf(dst, size, fmt, args...);
    }
    void text(const char* t) const { std::snprintf(dst, size, "%s", t); }
    void number(float v) const { format("%.4f ", static_cast<double>(v)); }
    void hertz(float v) const { format("%.2f Hz", static_cast<double>(v)); }
    void millis(float v) const { format("%.2f ms", static_cast<double>(v)); }
    // A level in dB as 20 ln(level); "-200 dB" where there is no level.
    void decibels(float stored, float level) const
    {
        // A stored value of zero shows the floor even if its curve gives a positive level. The
        // second test keeps zero and negative levels away from the logarithm, and NaN fails both
        // tests.
        if (!(stored > 0.0f) || !(level > 0.0f))
            return text("-200 dB");
        // std::log is the natural logarithm, so a level of 1 prints "0.00 dB" and 0.5 prints
        // "-13.86 dB".
        format("%.2f dB", 20.0 * std::log(static_cast<double>(level)));
    }
    // A synchronised rate as the engine reads its division: a negative one
    // spans that many beats, a positive one repeats that often per beat.
    void tempo(int division) const
    {
        // The sign only chooses the form: -4 prints "Tempo/4" and 3 prints "Tempo*3".
        if (division < 0)
            format("Tempo/%d", -division);
        else
            format("Tempo*%d", division);
    }
};

float word(const ParamProgramme& programme, int id)
{
    return readParam(programme, id);
}

void writeSlotHostValue(const ParamProgramme& programme, int id, const Writer& w)
{
    // Slots occupy consecutive id blocks of equal size: the quotient is the slot, the remainder
    // the position inside its block.
    const int slot = id / kSlotHostParams;
    const int p = id % kSlotHostParams;
    const float x = word(programme, id);

    // Both channels use the same layout, kHostChannel2 positions apart, so one switch serves them.
    // The positions after them belong to the slot as a whole.
    if (p < 2 * kHostChannel2) {
        const int channel = p / kHostChannel2;
        switch (p % kHostChannel2) {
        case kHostLfoSpeed: {
            // The sync switch lives among the internal parameters, so its id is rebuilt from this
            // slot and channel; each LFO follows its own switch.
            const int syncId = internalSlotId(slot, kIntLfoSync + channel * kIntChannel2);
            if (word(programme, syncId) < 0.5f)
                return w.hertz(ParamToLfoSpeed(x));
            return w.tempo(ParamToSyncLfo(unitValue(x)));
        }
        case kHostLfoPwmDepth:
            return w.number(ParamToAmountPwm(x));
        case kHostWidth:
            return w.number(ParamToWidth(x));
        case kHostNoise:
            return w.decibels(x, ParamToVolNoise(x));
        case kHostHpCutoff:
        case kHostLpCutoff:
            return w.hertz(ParamToFreq(x));
        case kHostHpResonance:
        case kHostLpResonance:
            return w.number(ParamToResonnance(x));
        // The filter level is shown through the curve that is applied to it.
        case kHostVcfLevel:
            return w.decibels(x, ParamToVolVcf(x));
        case kHostSineLevel:
            return w.decibels(x, ParamToVolSinus(x));
        case kHostVcfInitialLevel:
            return w.number(ParamToInitialLevel(x));
        case kHostVcfAttackLevel:
            return w.number(ParamToAttaqueLevel(x));
        case kHostVcfAttack:
        case kHostVcaAttack:
            return w.millis(ParamToMilliSecAttaque(x));
        case kHostVcfDecay:
        case kHostVcaDecay:
            return w.millis(ParamToMilliSecDecay(x));
        case kHostVcfRelease:
        case kHostVcaRelease:
            return w.millis(ParamToMilliSecRelease(x));
        case kHostVcaSustain:
            return w.number(x);
        case kHostVcaLevel:
            return w.decibels(x, ParamToVolVca(x));
        case kHostInitialBrilliance:
        case kHostAfterBrilliance:
            return w.number(x);
        case kHostInitialLevel:
            // The double constant makes the product a double, as %f expects; a stored 0.5 prints
            // "30.00 dB ".
            return w.format("%.2f dB ", 60.0 * x);
        case kHostAfterLevel:
            // Channel II's after level has no trailing blank.
            return w.format(channel == 0 ? "%.2f dB " : "%.2f dB", 60.0 * x);
        }
        return;
    }
    switch (p) {
    case kHostDetune:
        // The stored value runs against the curve, hence 1 - x. A curve result of 1 is the neutral
        // point and prints "0.0000 cent".
        return w.format("%.4f cent", (ParamToFineTune(1.0f - x) - 1.0f) * 33.33);
    case kHostMix:
        return w.number(2.0f * x - 1.0f);
    case kHostAccord1:
    case kHostAccord2:
        // Stored 0, 0.5 and 1 give -12, 0 and 12. Truncation goes toward zero, so everything
        // strictly between -1 and 1 semitone shows 0.
        return w.format("%d semitone", truncated(24.0f * x - 12.0f));
    default:
        return w.number(ParamToGainModul(x));  // cord amounts 52..61
    }
}

void writeSlotInternalValue(const ParamProgramme& programme, int id, const Writer& w)
{
    // Internal ids also come in equal blocks per slot; the remainder drops the slot, which no text
    // here needs.
    const int q = (id - kFirstSlotInternalId) % kSlotInternalParams;
    const float x = word(programme, id);
    switch (q) {
    case kIntLfoWave:
    case kIntLfoWave + kIntChannel2:
        return w.text(kLfoWaves[choiceIndex(x, 6)]);
    case kIntLfoTrigger:
    case kIntLfoTrigger + kIntChannel2:
        return w.text(kLfoTriggers[choiceIndex(x, 3)]);
    case kIntRange1:
    case kIntRange2:
        return w.text(kRanges[choiceIndex(x, 6)]);
    default:
        return;
    }
}

// Serves both global id ranges. The per-part parameters are runs of eight consecutive ids, so they
// are tested as ranges before the switch handles the single ones.
void writeGlobalValue(const ParamProgramme& programme, int id, const Writer& w)
{
    const float x = word(programme, id);
    // The two shares add up to 1: a stored 0.25 prints "0.75 L 0.25 R".
    if (id >= kIdPartPan && id < kIdPartPan + 8)
        return w.format("%.2f L %.2f R", 1.0 - x, static_cast<double>(x));
    if (id >= kIdPartLevel && id < kIdPartLevel + 8) {
        // The top of the range skips the curve and prints a fixed text, with one decimal instead
        // of two.
        if (x > 0.9999f)
            return w.text("0.0 dB");
        return w.decibels(x, ParamTodBVolMulti(x));
    }
    if (id >= kIdPartDetune && id < kIdPartDetune + 8)
        return w.number(ParamToFineTune(x));
    if (id >= kIdPartTranspose && id < kIdPartTranspose + 8)
        return w.format("%+d semitones ", ParamToTransposeMulti(x));
    if (id >= kIdPartTune && id < kIdPartTune + 8)
        return w.format("%.4f %%", static_cast<double>(x));

    switch (id) {
    case kIdVibSpeed:
        // The cases using 1 - x are stored in reverse: a stored 1 gives the curve its 0 input.
        return w.hertz(ParamToFreqVib(1.0f - x));
    case kIdVibToVco:
    case kIdVibToVcf:
        return w.number(ParamToVibAmount(1.0f - x));
    case kIdVibToVca:
    case kIdRingDepth:
    case kIdRingModulation:
    case kIdAfterPitch:
    case kIdAfterSubSpeed:
    case kIdAfterSubToVco:
    case kIdAfterSubToVcf:
        return w.number(1.0f - x);
    case kIdRingAttack:
        return w.millis(ParamToMilliSecAttRing(1.0f - x));
    case kIdRingDecay:
        return w.millis(ParamToMilliSecDecRing(1.0f - x));
    case kIdRingSpeed:
        return w.hertz(ParamToFreqRing(1.0f - x) / 2.0f);
    case kIdBrilliance:
    case kIdResonance:
        return w.number(ParamToBrillance(x));
    case kIdKbdLowBrilliance:
    case kIdKbdHighBrilliance:
    case kIdKbdLowLevel:
    case kIdKbdHighLevel:
    case kIdPitchBend:
        return w.number(2.0f * x - 1.0f);
    case kIdGeneralLevel:
        return w.decibels(x, ParamToVolGen(x));
    case kIdPortamentoTime:
        return w.millis(ParamToMilliSecPort(x));
    case kIdChorusSpeed:
        // The same curve serves both modes, but outside tremolo the speed shown is a tenth of its
        // result.
        if (word(programme, kIdChorusTremolo) >= 0.5f)
            return w.hertz(ParamToLowFreq(x));
        return w.hertz(ParamToLowFreq(x) / 10.0f);
    case kIdChorusDepth:
    case kIdDelayFeedback:
    case kIdDelayWet:
    case kIdModWheel:
        return w.number(x);
    case kIdDelayTime:
        if (word(programme, kIdDelaySync) < 0.5f)
            return w.millis(ParamToMilliSecDelaiSte(x));
        // The division the delay plays: the arpeggiator's table, not the LFOs'.
        return w.tempo(ParamToSyncArp(unitValue(x)));
    case kIdVibWave:
        return w.text(kLfoWaves[choiceIndex(x, 6)]);
    case kIdSustainTime:
        return w.millis(ParamToMilliSecSustain(x));
    case kIdArpMode:
        return w.text(kArpModes[choiceIndex(x, 5)]);
    case kIdArpSpeed:
        // Uses the delay time's curve with the stored speed reversed, so a higher stored value
        // reads the curve nearer its start.
        if (word(programme, kIdArpSync) < 0.5f)
            return w.format("%.2f ms ", static_cast<double>(ParamToMilliSecDelaiSte(1.0f - x)));
        // The division the arpeggiator plays, read backwards as it reads it.
        return w.tempo(ParamToSyncArp(1.0f - unitValue(x)));
    case kIdArpOctave:
        return w.text(kArpOctaves[choiceIndex(x, 4)]);
    case kIdArpRepeat:
        return w.text(kArpRepeats[choiceIndex(x, 4)]);
    case kIdPitchBendRange: {
        const float t = 24.0f * x;
        // Below one semitone the control names a mode instead of a range: 0.04 gives 0.96 and
        // lands here, as does NaN.
        if (!(t >= 1.0f))
            return w.text("OV Linear Mode ");
        // Adding 0.5 before truncating rounds to the nearest semitone, and %.2d pads to two
        // digits: 0.125 gives 3 and prints "03 semitone".
        return w.format("%.2d semitone", truncated(t + 0.5f));
    }
    case kIdMasterTune:
        return w.format("%.4f", static_cast<double>(ParamToFineTune(x)));
    default:
        return;
    }
}

}  // namespace

void writeParameterValueText(const ParamProgramme& programme, int id, char* dst, std::size_t size)
{
    // Must come before the terminator is written, which needs at least one byte.
    if (dst == nullptr || size == 0)
        return;
    // Gives ids outside every range, and ids a writer returns from without printing, their empty
    // text.
    dst[0] = '\0';
    const Writer w{dst, size};
    if (id >= 0 && id < kFirstGlobalHostId)
        writeSlotHostValue(programme, id, w);
    else if (id >= kFirstSlotInternalId && id <= kLastSlotInternalId)
        writeSlotInternalValue(programme, id, w);
    else if ((id >= kFirstGlobalHostId && id <= kLastHostId) ||
             (id >= kFirstGlobalInternalId && id <= kLastGlobalInternalId))
        writeGlobalValue(programme, id, w);
}
