#pragma once
#include <string>

namespace orvana::test {

// Points HOME at a fresh temporary folder for its lifetime, so the data folder
// (under $HOME/.config) never touches the developer's own files; removes the
// folder and restores HOME afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& path() const { return path_; }
    // "$HOME/.config/Preferences/OrvanaV2" under the temporary HOME.
    std::string dataFolder() const { return path_ + "/.config/Preferences/OrvanaV2"; }

private:
    std::string path_;
    std::string previous_;
    bool hadPrevious_ = false;
};

}  // namespace orvana::test
