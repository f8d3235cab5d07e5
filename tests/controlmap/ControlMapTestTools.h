#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "controlmap/ControlMapEntry.h"

namespace orvana::test {

// Records what a mapping pass hands out.
class RecordingHandler : public ControlMapHandler {
public:
    void handleControl(int parameterId, float value) override { reports.emplace_back(parameterId, value); }
    std::vector<std::pair<int, float>> reports;
};

inline std::string readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::filesystem::path fixturePath(const char* name)
{
    return std::filesystem::path(ORVANA_CONTROLMAP_TEST_DATA) / name;
}

}  // namespace orvana::test
