/*
 * Swaps the process-wide HOME for a folder made by mkdtemp, remembering whether one was set so
 * that an empty HOME and an absent one are restored differently.
 */
#include "support/TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace orvana::test {

TempHome::TempHome()
{
    if (const char* home = std::getenv("HOME")) {
        previous_ = home;
        hadPrevious_ = true;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "orvana-home-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary HOME");
    path_ = pattern;
    ::setenv("HOME", path_.c_str(), 1);
}

TempHome::~TempHome()
{
    if (hadPrevious_)
        ::setenv("HOME", previous_.c_str(), 1);
    else
        ::unsetenv("HOME");
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace orvana::test
