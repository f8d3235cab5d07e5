// Session markers: the only coordination between processes sharing the data
// folder. "running" files count the sessions, "session.dat" tells of a clean
// exit, and "modified{n}" asks session n to reload its tree.

#include "common/PluginSpecific.h"
#include "presets/CBank.h"
#include "presets/CCPFileIO.h"
#include "presets/PresetTree.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

using Hold = std::lock_guard<std::recursive_mutex>;

// The caller owns the object GetFileIO returns, so every early return below still frees it.
std::unique_ptr<CCPFileIO> newFileIO(PluginSpecific* specific)
{
    return std::unique_ptr<CCPFileIO>(CCPFileIO::GetFileIO(specific));
}

// Tests by opening, so a file that is there but cannot be opened counts as absent.
bool opensForReading(PluginSpecific* specific, const std::string& path)
{
    auto io = newFileIO(specific);
    if (io->Open(path.c_str(), "rb") != 0)
        return false;
    io->Close();
    return true;
}

// "wb" also empties a file that already exists. A failed open is passed over, so callers never
// learn that a marker was not written.
void createEmpty(PluginSpecific* specific, const std::string& path)
{
    auto io = newFileIO(specific);
    if (io->Open(path.c_str(), "wb") == 0)
        io->Close();
}

void deleteFile(PluginSpecific* specific, const std::string& path)
{
    auto io = newFileIO(specific);
    io->Delete(path.c_str());
}

}  // namespace

std::string PresetTree::markerName(int n) const
{
    return mPluginSpecific->modifiedPrefix + std::to_string(n);
}

int PresetTree::GetSessionNumber()
{
    const Hold hold(mLock);
    return mSessionNumber;
}

int PresetTree::GetNbSessions()
{
    const Hold hold(mLock);
    auto io = newFileIO(mPluginSpecific);
    // The count is capped at the buffers in mNames, since the loop below indexes them; a negative
    // result simply gives zero sessions.
    const int listed = std::min(
        io->GetFileList(mPluginSpecific->productFolder.c_str(), static_cast<int>(mNames.size()), mNames.data()),
        static_cast<int>(mNames.size()));
    const std::string& prefix = mPluginSpecific->runningPrefix;
    int sessions = 0;
    for (int n = 0; n < listed; ++n)
        if (std::strncmp(mNames[static_cast<size_t>(n)], prefix.c_str(), prefix.size()) == 0)
            ++sessions;
    return sessions;
}

void PresetTree::CheckSessionFileLaunch()
{
    const Hold hold(mLock);
    // The clean-exit mark is used up here, so it vouches for one launch only. A launch that finds
    // no mark drops the tree cache instead.
    if (opensForReading(mPluginSpecific, mPluginSpecific->sessionFile))
        deleteFile(mPluginSpecific, mPluginSpecific->sessionFile);
    else if (opensForReading(mPluginSpecific, mPluginSpecific->treeCacheFile) || mRebuild)
        deleteFile(mPluginSpecific, mPluginSpecific->treeCacheFile);
}

void PresetTree::CheckSessionFileQuit()
{
    const Hold hold(mLock);
    // The count includes this session, so 1 means it is the last. Call this while its running file
    // still exists: at a count of 0 no mark is written.
    if (GetNbSessions() == 1)
        createEmpty(mPluginSpecific, mPluginSpecific->sessionFile);
}

void PresetTree::FileSessionModified()
{
    const Hold hold(mLock);
    const int sessions = GetNbSessions();
    if (sessions < 2)
        return;
    // With three sessions and own number 2, markers 1 and 3 are created.
    for (int n = 1; n <= sessions; ++n)
        if (n != mSessionNumber)
            CreateMSF(n);
}

bool PresetTree::IsMSFExisting(int n)
{
    const Hold hold(mLock);
    return opensForReading(mPluginSpecific, markerName(n));
}

void PresetTree::CreateMSF(int n)
{
    const Hold hold(mLock);
    createEmpty(mPluginSpecific, markerName(n));
}

void PresetTree::RemoveMSF(int n)
{
    const Hold hold(mLock);
    deleteFile(mPluginSpecific, markerName(n));
}

int PresetTree::UpdateSessionTree()
{
    const Hold hold(mLock);
    if (GetNbSessions() < 2 || !IsMSFExisting(mSessionNumber) || mUpdating)
        return 0;
    // The lock is recursive, so a listener notified by reload could enter again on the same
    // thread; this flag turns such nested reloads away.
    mUpdating = true;
    // Without a readable cache nothing is reloaded and the marker stays, so a later call tries
    // again.
    if (opensForReading(mPluginSpecific, mPluginSpecific->treeCacheFile))
        reload(true);
    mUpdating = false;
    return 0;
}

void PresetTree::ReloadTree()
{
    const Hold hold(mLock);
    if (mUpdating)
        return;
    mUpdating = true;
    reload(false);
    mUpdating = false;
}

void PresetTree::reload(bool removeMarker)
{
    // The old cache goes first: if no new one gets written, the open below fails and the folders
    // are scanned, rather than stale content being read.
    deleteFile(mPluginSpecific, mPluginSpecific->treeCacheFile);
    BuildTreeFile(false);

    // The old banks live until the listeners have been notified, as these may still point into
    // them while finding their selection again.
    std::vector<CBank*> old;
    old.swap(mBanks);
    bool read = false;
    {
        auto io = newFileIO(mPluginSpecific);
        if (io->Open(mPluginSpecific->treeCacheFile.c_str(), "rb") == 0) {
            read = BuildTreeCache(io.get()) == 0;
            io->Close();
        }
    }
    // A cache that does not read whole is not trusted: the folders are scanned.
    if (!read) {
        // A read that broke off may have left some banks in the list; they go before the scan
        // fills it.
        releaseBanks(mBanks);
        BuildTreeFile(true);
    }
    // ReloadTree leaves the marker, so another session's request still gets its own reload.
    if (removeMarker)
        RemoveMSF(mSessionNumber);

    RefreshBankAll();
    NotifyBankList();
    NotifySubBankList();
    NotifyPresetList();
    releaseBanks(old);
}
