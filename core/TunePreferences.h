#pragma once

#include "core/ParamProgramme.h"

#include <juce_core/juce_core.h>

class PreferencesManagerImp;

// The installation's tuning (master tune, eight part detunes) and the editor's
// two pop-up choices: they travel between the current programme and the
// preferences store, never with presets. The plug-in class forwards its
// operations of the same names here.
//
// What the plug-in calls:
//   every construction, after      TunePreferences::attachStore(), later
//   the first one's juceInit:      TunePreferences::ReadModularControlMidi(current programme)
//   destruction, before the last   TunePreferences::saveAtDestruction(current programme,
//   instance's juceTerminate:                                           tune-changed flag)
//   the editor (about window):     TunePreferences::WriteModularControlMidi(current programme)
//   editor idle:                   juceIdle() (platform/JuceGlue.h), which lets the store's
//                                  300 ms save timer fire while the editor is open
namespace TunePreferences {

inline constexpr const char* kPreferenceFileName = "ORVANA2.prefs";

// The data folder "Preferences/OrvanaV2", created when missing.
juce::File getPluginDataDirectory();
// Its child "ORVANA2.prefs".
juce::File getFichierPreference();

// Makes the process-wide store if needed, gives it getFichierPreference() and
// reads the file into it (values saved by other instances replace those held).
void attachStore();

// Fills the eleven values of the programme from the store (missing keys give
// 0.5 for the tunes, 0 for the pop-up choices); 0.
int ReadModularControlMidi(ParamProgramme& programme, PreferencesManagerImp& store);
int ReadModularControlMidi(ParamProgramme& programme);  // the process-wide store

// Holds the eleven words of a programme from outside (a chunk) to the range
// the tuning takes; a NaN gives the default.
void holdToRange(ParamProgramme& programme);

// Writes the eleven values of the programme into the store, which saves its
// file shortly after; 0.
int WriteModularControlMidi(const ParamProgramme& programme, PreferencesManagerImp& store);
int WriteModularControlMidi(const ParamProgramme& programme);  // the process-wide store

// At an instance's destruction: writes the values when the instance changed its
// tuning, then puts every pending change on disk at once, since the store's
// timer only fires while something runs JUCE's message loop.
void saveAtDestruction(const ParamProgramme& programme, bool tuneChanged, PreferencesManagerImp& store);
void saveAtDestruction(const ParamProgramme& programme, bool tuneChanged);  // the process-wide store

}  // namespace TunePreferences
