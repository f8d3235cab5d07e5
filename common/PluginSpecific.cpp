/*
 * Builds the record of names used on disk: the constructor takes the folder and the product code
 * and fills in the fixed names itself, while createOrvanaPluginSpecific adds the preset extension
 * and file filter, which the constructor leaves empty.
 */
#include "common/PluginSpecific.h"

#include <juce_core/juce_core.h>

#include <utility>

PluginSpecific::PluginSpecific(std::string folder, std::string code)
    : productFolder(std::move(folder)), saveFolder("save"), controlFolder("control"),
      separator(juce::String(juce::File::getSeparatorString()).toStdString()), treeCacheFile("ambt.dat"),
      sessionFile("session.dat"), runningPrefix("running"), modifiedPrefix("modified"), productCode(std::move(code))
{
}

PluginSpecific* createOrvanaPluginSpecific()
{
    auto* record = new PluginSpecific(kOrvanaProductFolder, kOrvanaProductCode);
    record->presetExtension = kOrvanaPresetExtension;
    record->presetFileFilter = kOrvanaPresetFileFilter;
    return record;
}
