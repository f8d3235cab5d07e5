#pragma once
// A preset tree over a library written for the test: banks, sub-banks and
// presets as folders with their name files, a listener that records what it
// hears, and readers of everything the tree and the disk show.

#include "LibraryRig.h"
#include "presets/PresetTree.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvana::test {

struct SubBankSpec {
    std::string name;
    std::vector<std::string> presets;
};
struct BankSpec {
    std::string nameFile;  // what "NomPreset" holds
    std::vector<SubBankSpec> subBanks;
};

// Counts the notices it hears, in order.
class RecordingListener : public PresetTreeListener {
public:
    void BankListChanged() override { heard.push_back("bank"); }
    void SubBankListChanged() override { heard.push_back("subbank"); }
    void PresetListChanged() override { heard.push_back("preset"); }
    std::vector<std::string> heard;
};

class Tree : public LibraryRig {
protected:
    void library(const std::vector<BankSpec>& banks)
    {
        for (size_t i = 0; i < banks.size(); ++i) {
            const std::string bank = "save/P" + std::to_string(i);
            put(bank + "/NomPreset", banks[i].nameFile);
            for (size_t m = 0; m < banks[i].subBanks.size(); ++m) {
                const std::string subBank = bank + "/B" + std::to_string(m);
                put(subBank + "/NomBanque", banks[i].subBanks[m].name);
                for (size_t k = 0; k < banks[i].subBanks[m].presets.size(); ++k)
                    put(subBank + "/I" + std::to_string(k) + "/NomInstrument", banks[i].subBanks[m].presets[k]);
            }
        }
    }

    void runningFiles(int count)
    {
        for (int n = 0; n < count; ++n)
            put(std::string(kOrvanaProductFolder) + "/running" + std::to_string(n), "");
    }

    std::unique_ptr<PresetTree> newTree() { return std::make_unique<PresetTree>(&specific); }

    // Everything a reader can see of the tree, "All" included.
    static std::string describe(PresetTree& tree)
    {
        std::string text;
        for (int i = 0; i < tree.GetNbrFichiers(); ++i) {
            text += std::string(tree.lectureNomFichier(i)) + (tree.IsBankWritable(i) ? " user" : " fixed") + " [";
            for (int m = 0; m < tree.GetNbrBanque(i); ++m) {
                text += std::string(tree.lectureNomBanque(i, m)) + ":";
                for (int k = 0; k < tree.GetNbrInstrument(i, m); ++k)
                    text += std::string(" ") + tree.lectureNomInstrument(i, m, k);
                text += "; ";
            }
            text += "] ";
        }
        return text;
    }

    // What a scan of the folders gives; leaves a fresh cache behind.
    std::string scanned()
    {
        fs::remove(at("session.dat"));
        return describe(*newTree());
    }

    // Every file under "save" with its bytes.
    std::map<std::string, std::string> saveFolder() const
    {
        std::map<std::string, std::string> files;
        if (fs::is_directory(at("save")))
            for (const auto& entry : fs::recursive_directory_iterator(at("save")))
                files[entry.path().string()] = entry.is_regular_file() ? bytesAt(entry.path()) : "<folder>";
        return files;
    }

    // Everything under "save", relative to it: files with their bytes, folders as kFolder.
    static constexpr const char* kFolder = "<folder>";
    std::map<std::string, std::string> saveContents() const
    {
        std::map<std::string, std::string> entries;
        if (fs::is_directory(at("save")))
            for (const auto& entry : fs::recursive_directory_iterator(at("save")))
                entries[fs::relative(entry.path(), at("save")).string()] = entry.is_directory() ? kFolder
                                                                                                : bytesAt(entry.path());
        return entries;
    }

    // Writes entries relative to "save" as saveContents gives them.
    void lay(const std::map<std::string, std::string>& entries)
    {
        for (const auto& [path, bytes] : entries) {
            if (bytes == kFolder)
                fs::create_directories(at("save/" + path));
            else
                put("save/" + path, bytes);
        }
    }

    const std::vector<BankSpec> kPads = {{"Pads FACTORY", {{"Soft", {"Air", "Glass"}}}}};
};

}  // namespace orvana::test
