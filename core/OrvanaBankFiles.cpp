// Bank files for the editor: the selected bank, sub-bank or preset written to
// a file the user chose, and a file read back as a new user bank of the tree.
// The editor opens, closes and deletes the file object; these only use it.

#include "core/Orvana.h"

#include <memory>
#include <string>

#include "common/PluginSpecific.h"
#include "core/PresetSelectionTools.h"
#include "presets/CBank.h"
#include "presets/CCPFileIO.h"
#include "presets/CPreset.h"
#include "presets/LibraryFolders.h"
#include "presets/PresetTree.h"

using namespace PresetSelection;

namespace {

// Writes one level of the selection: 0, or 1 when nothing could be exported.
long exportSelection(PresetTree* tree, PluginSpecific* specific, CCPFileIO* file, int mode, int64_t bank,
                     int64_t subBank, int64_t preset)
{
    if (file == nullptr || tree == nullptr || specific == nullptr)
        return 1;
    // Held so that no other instance renumbers the folders while they are read.
    const TreeHold hold(tree, true);
    CBank record(specific);
    const int result = record.ExportBank(file, mode, specific->saveFolder, static_cast<int>(bank),
                                         mode >= CBank::kExportSubBank ? static_cast<int>(subBank) : -1,
                                         mode == CBank::kExportPreset ? static_cast<int>(preset) : -1);
    return result == 0 ? 0 : 1;
}

}  // namespace

long Orvana::ExportBank(CCPFileIO* file)
{
    return exportSelection(ptree, mPluginSpecific, file, CBank::kExportBank, mSelBank, mSelSubBank, mSelPreset);
}

long Orvana::ExportSubbank(CCPFileIO* file)
{
    return exportSelection(ptree, mPluginSpecific, file, CBank::kExportSubBank, mSelBank, mSelSubBank, mSelPreset);
}

long Orvana::ExportPreset(CCPFileIO* file)
{
    return exportSelection(ptree, mPluginSpecific, file, CBank::kExportPreset, mSelBank, mSelSubBank, mSelPreset);
}

long Orvana::ImportBank(CCPFileIO* file)
{
    if (ptree == nullptr || mPluginSpecific == nullptr)
        return CCPFileIO::kCannotOpen;
    PresetTree& t = *ptree;
    const TreeHold hold(ptree, true);
    const std::string& root = mPluginSpecific->saveFolder;

    // The new bank's folder is the tree's next position. When an entry has
    // that name the tree is behind the disk (another session added a bank):
    // it is read again once; an entry that stays is refused by the import.
    int n = t.GetNbBank();
    {
        std::unique_ptr<CCPFileIO> io(CCPFileIO::GetFileIO(mPluginSpecific));
        if (HasEntry(*io, root, NumberedName(CCPFileIO::FICHIER_STRING, n))) {
            t.ReloadTree();
            n = t.GetNbBank();
        }
    }
    auto bank = std::make_unique<CBank>(mPluginSpecific);
    const int result = bank->ImportBank(root, file, n);
    if (result != 0)
        return result;

    // Imported banks are the user's, under a name no other bank carries.
    const std::string name = UniqueLibraryName(
        bank->GetName(), [&t](const char* candidate) { return t.SearchBankName(candidate) >= 0; });
    bank->SetName(name.c_str());
    bank->SetWritable(true);
    t.AddBank(bank.release(), false);
    if (t.SetBankFileName(name.c_str(), n) != 0) {
        // The folder would come back under the file's name, beside a bank of that name.
        if (t.DeleteBankFile(n) == 0)
            t.RemoveBank(n);
        else
            t.ReloadTree();
        return CCPFileIO::kCannotOpen;
    }

    if (t.Sort() != 0)
        t.ReloadTree();  // the folders say where each bank is now; the listeners are told
    else
        t.NotifyBankList();
    t.FileSessionModified();
    findSelectionAgain();
    return 0;
}
