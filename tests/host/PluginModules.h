#pragma once
#include <sstream>
#include <string>

// The path of a plug-in module built with these tests, found by its file name
// in the list the build passes in; "" when it is not part of this build.
inline std::string pluginModulePath(const std::string& file)
{
    std::stringstream list(ORVANA_PLUGIN_MODULES);
    const std::string suffix = "/" + file;
    for (std::string path; std::getline(list, path, '|');)
        if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
            return path;
    return {};
}
