#pragma once

#include <string>

// The names that tie the plug-in to its place on disk. One record per process,
// filled by the first plug-in instance and only read afterwards; both
// deliverables build it with the same values so they share one data folder.
class PluginSpecific {
public:
    // Leaves presetExtension and presetFileFilter empty: the plug-in sets them.
    PluginSpecific(std::string productFolder, std::string productCode);

    std::string productFolder;     // folder under "Preferences" holding all data
    std::string presetExtension;   // bank export/import files, ".kvt2"
    std::string saveFolder;        // root of the preset tree: "save"
    std::string controlFolder;     // control-mapping configurations: "control"
    std::string separator;         // joins the preset tree's relative paths: "/"
    std::string treeCacheFile;     // "ambt.dat"
    std::string sessionFile;       // "session.dat"
    std::string runningPrefix;     // "running"
    std::string modifiedPrefix;    // "modified"
    std::string productCode;       // first four characters tag the cache and bank files
    std::string presetFileFilter;  // file-chooser filter of bank files
};

inline constexpr const char* kOrvanaProductFolder = "OrvanaV2";
inline constexpr const char* kOrvanaProductCode = "ORVN";
inline constexpr const char* kOrvanaPresetExtension = ".kvt2";
inline constexpr const char* kOrvanaPresetFileFilter = "Orvana2 Preset File (*.kvt2)|*.kvt2||";

// The record as the first plug-in instance makes it: product folder "OrvanaV2",
// code "ORVN", extension ".kvt2" and its file filter. The caller owns it.
PluginSpecific* createOrvanaPluginSpecific();
