#pragma once
// The numbered folders of the preset library: paths, existence, whole-folder
// removal and the two-phase renumbering that every level shares (banks P{i} in
// "save", sub-banks B{m} in a bank, presets I{k} in a sub-bank).

#include <string>
#include <vector>

class CCPFileIO;
class PluginSpecific;

// At most this many entries per level: the preset id gives each level three digits.
constexpr int kMaxLevelEntries = 999;

// parent and child joined with the record's separator.
std::string JoinPath(const PluginSpecific* specific, const std::string& parent, const std::string& child);
// A prefix and a number: "I" and 3 give "I3".
std::string NumberedName(const char* prefix, int number);
// "save/P{bank}", "save/P{bank}/B{subBank}" and "save/P{bank}/B{subBank}/I{preset}".
std::string BankPath(const PluginSpecific* specific, int bank);
std::string SubBankPath(const PluginSpecific* specific, int bank, int subBank);
std::string PresetPath(const PluginSpecific* specific, int bank, int subBank, int preset);

// Every entry directly inside a folder, files and folders, in byte order.
std::vector<std::string> ListEntries(CCPFileIO& io, const std::string& folder);
bool HasEntry(CCPFileIO& io, const std::string& folder, const std::string& name);

// 0 when the name file parent/prefix{n}/nameFile opens for reading, else -1.
int NumberedEntryExists(PluginSpecific* specific, const std::string& parent, const char* prefix, int number,
                        const char* nameFile);
// Consecutive numbers from 0 whose name file opens, at most kMaxLevelEntries.
int CountNumberedEntries(PluginSpecific* specific, const std::string& parent, const char* prefix, const char* nameFile);

// Creates folder parent/name holding the name file nameFile with text (no
// terminator) and, when given, an empty file emptyFile. Nothing is written
// and -21 is returned when an entry of that name exists; a failure after the
// folder was made removes it again.
int CreateNamedFolder(PluginSpecific* specific, const std::string& parent, const std::string& name,
                      const char* nameFile, const std::string& text, const char* emptyFile);

// Removes parent/name whole or not at all: it is first renamed to a hidden
// name, then removed. 0 also when it did not exist; -21 when it stays.
int RemoveFolderWhole(PluginSpecific* specific, const std::string& parent, const std::string& name);

// Renames parent/from to parent/to; the file interface's result.
int RenameInFolder(PluginSpecific* specific, const std::string& parent, const std::string& from, const std::string& to);

// Makes the folder numbers follow a new order: numbers[j] is the current
// folder number of the element now at position j, whose folder becomes
// prefix{j}. Phase 1 moves every misplaced folder to its bare new number,
// phase 2 gives the bare numbers their prefix, so no rename lands on a folder
// still to move. Refused (-21, nothing renamed) when the parent holds a bare
// number already; a failing rename undoes the renames made so far and gives
// -21. On return numbers[j] is the number the folder really has.
int RenumberFolders(PluginSpecific* specific, const std::string& parent, const char* prefix, std::vector<int>& numbers);
// The same with names[j] the name the folder of the element now at position j
// has on disk (the repair meets "P01" and "P-2"); a position is in place only
// when its folder is named prefix{j} exactly. On return names[j] is the name
// the folder really has.
int RenumberNamedFolders(PluginSpecific* specific, const std::string& parent, const char* prefix,
                         std::vector<std::string>& names);

// Removes what killed writers left in the data folder: the hidden files of
// unfinished writes (".NAME.PID-N.saving") and the hidden folders of
// unfinished removals (".NAME.deleting.PID.N") whose process no longer runs.
// Never those of a running process, this one included; links are not followed.
// Gives the number of entries removed.
int SweepStaleWrites(PluginSpecific* specific);
