#include "core/TunePreferences.h"

#include "common/NumberText.h"
#include "common/PluginDataDirectory.h"
#include "common/PluginSpecific.h"
#include "core/PreferencesManager.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kTuneDefault = 0.5;
constexpr double kPopupDefault = 0.0;

struct TuneValue {
    const char* key;
    double fallback;
    float ParamProgramme::*word;  // for the plain words
    int partIndex;                // >= 0: partTune[partIndex] instead
};

// In the order the store first receives them, which is the file's order.
const TuneValue kTuneValues[] = {
    {OrvanaPrefs::kPrefMasterTune, kTuneDefault, &ParamProgramme::masterTune, -1},
    {OrvanaPrefs::kPrefDetune1, kTuneDefault, nullptr, 0},
    {OrvanaPrefs::kPrefDetune2, kTuneDefault, nullptr, 1},
    {OrvanaPrefs::kPrefDetune3, kTuneDefault, nullptr, 2},
    {OrvanaPrefs::kPrefDetune4, kTuneDefault, nullptr, 3},
    {OrvanaPrefs::kPrefDetune5, kTuneDefault, nullptr, 4},
    {OrvanaPrefs::kPrefDetune6, kTuneDefault, nullptr, 5},
    {OrvanaPrefs::kPrefDetune7, kTuneDefault, nullptr, 6},
    {OrvanaPrefs::kPrefDetune8, kTuneDefault, nullptr, 7},
    {OrvanaPrefs::kPrefPopupOver, kPopupDefault, &ParamProgramme::popupOver, -1},
    {OrvanaPrefs::kPrefPopupClic, kPopupDefault, &ParamProgramme::popupClic, -1},
};

float& wordOf(ParamProgramme& programme, const TuneValue& value)
{
    return value.partIndex >= 0 ? programme.partTune[value.partIndex] : programme.*(value.word);
}

float wordOf(const ParamProgramme& programme, const TuneValue& value)
{
    return value.partIndex >= 0 ? programme.partTune[value.partIndex] : programme.*(value.word);
}

// The words are normalised: outside 0..1 (a damaged chunk or file) they are
// held to the nearest end, and a NaN takes the value's default.
double heldToRange(double number, double fallback)
{
    if (std::isnan(number))
        return fallback;
    return number < 0.0 ? 0.0 : (number > 1.0 ? 1.0 : number);
}

// The file is outside input: a value that is not a finite number, or one no
// float can hold, gives the default rather than a wildly detuned instrument.
double readNumber(const PreferencesManagerImp& store, const char* key, double fallback)
{
    if (!store.containsKey(key))
        return fallback;
    const auto text = store.getValue(key).trim();
    auto start = text.getCharPointer();
    auto end = start;
    const double number = juce::CharacterFunctions::readDoubleValue(end);
    if (end == start || !end.isEmpty() || !std::isfinite(number) ||
        std::fabs(number) > static_cast<double>(std::numeric_limits<float>::max()))
        return fallback;
    return heldToRange(number, fallback);
}

// Shortest text that reads back as the same float, independent of the locale.
juce::String formatNumber(float value)
{
    return juce::String(NumberText::shortest(value));
}

}  // namespace

namespace TunePreferences {

juce::File getPluginDataDirectory()
{
    return PluginDataDirectory::getPath(kOrvanaProductFolder);
}

juce::File getFichierPreference()
{
    return getPluginDataDirectory().getChildFile(kPreferenceFileName);
}

void attachStore()
{
    PreferencesManagerImp::getInstance().setPreferenceFile(getFichierPreference());
}

int ReadModularControlMidi(ParamProgramme& programme, PreferencesManagerImp& store)
{
    for (const auto& value : kTuneValues)
        wordOf(programme, value) = static_cast<float>(readNumber(store, value.key, value.fallback));
    return 0;
}

int ReadModularControlMidi(ParamProgramme& programme)
{
    return ReadModularControlMidi(programme, PreferencesManagerImp::getInstance());
}

void holdToRange(ParamProgramme& programme)
{
    for (const auto& value : kTuneValues) {
        float& word = wordOf(programme, value);
        word = static_cast<float>(heldToRange(word, value.fallback));
    }
}

int WriteModularControlMidi(const ParamProgramme& programme, PreferencesManagerImp& store)
{
    for (const auto& value : kTuneValues)
        store.setValue(value.key,
                       formatNumber(static_cast<float>(heldToRange(wordOf(programme, value), value.fallback))));
    return 0;
}

int WriteModularControlMidi(const ParamProgramme& programme)
{
    return WriteModularControlMidi(programme, PreferencesManagerImp::getInstance());
}

void saveAtDestruction(const ParamProgramme& programme, bool tuneChanged, PreferencesManagerImp& store)
{
    if (tuneChanged)
        WriteModularControlMidi(programme, store);
    store.saveIfNeeded();
}

void saveAtDestruction(const ParamProgramme& programme, bool tuneChanged)
{
    if (tuneChanged)
        saveAtDestruction(programme, tuneChanged, PreferencesManagerImp::getInstance());
    else if (auto* store = PreferencesManagerImp::getInstanceIfCreated())
        store->saveIfNeeded();
}

}  // namespace TunePreferences
