// The deleting side of a drive run: one object, room for a copy, retention, files deleted on the computer
// and scratch files. The newest copy of a path is protected: an old version goes only while the path's
// current object is known to be on the drive.

#include "core/index/IndexStatements.h"
#include "core/index/RetentionRules.h"
#include "core/scan/FilePresence.h"
#include "core/settings/BackupSource.h"
#include "drive/format/LocalFormat.h"
#include "drive/run/DriveFileSystem.h"
#include "drive/run/LocalBackupEngine.h"

#include <algorithm>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>

namespace keldra {

namespace fs = std::filesystem;

void LocalBackupEngine::seedVersions(const LocalCatalog::Catalog& catalog, BackupIndex& index,
                                     const CancelToken& cancel) {
    using Bind = BackupIndex::Bind;
    for (const auto& [path, entries] : catalog) {
        // Stopped part way, the versions written so far name objects that are on the drive; the next run
        // seeds them all again.
        throwIfCancelled(cancel);
        std::optional<double> supersededAt;
        for (const LocalCatalog::Entry& entry : entries) {
            index.execute(indexsql::insertVersion,
                          {Bind::text(entry.objectID), Bind::text(path), Bind::integer(entry.meta.size),
                           Bind::real(entry.meta.created), Bind::optionalReal(supersededAt),
                           Bind::integer(2)});
            // Each older copy was superseded when the next newer one was made.
            supersededAt = entry.meta.created;
        }
    }
}

namespace {

// The objects one pass removes. A row goes only once its object's removal is durable on the drive: a power
// cut after the index forgot an object whose unlink it undid would leave an object nothing names, which no
// later run removes. A row left naming an object already gone is harmless: the next pass finds it gone and
// deletes the row. One flush for the whole pass, however many objects it removes.
class RemovalPass {
public:
    explicit RemovalPass(const LocalBackupEngine::DriveStore& store) : store_(store) {}

    // Removes the object's file; true when it is gone from the drive (its row waits for settle()).
    bool remove(const std::string& objectID) {
        // Through the device folder the run holds, never through its path: a drive lazily unmounted leaves
        // its mount point empty, where a removal by path answers "no such file" for an object still on the
        // drive, whose row would then go. Every level is reached without following a link, so nothing
        // elsewhere is deleted through one.
        const fs::path object = LocalFormat::objectPath({}, objectID);
        const std::error_code removal = store_.files.removeItemAt(store_.flush.folder(), object);
        if (!removal) {
            removed_.push_back(objectID);
            return true;
        }
        // Only the object's own name missing from its folder on the drive means the copy is already gone: a
        // folder missing or not a folder says nothing of it, and any other failure keeps the row so a later
        // run tries again.
        if (removal == std::errc::no_such_file_or_directory && hasObjectFolder(object)) {
            alreadyGone_.push_back(objectID);
            return true;
        }
        return false;
    }

    // Flushes the pass's removals, then deletes the rows of the objects gone. The objects whose rows went.
    std::set<std::string> settle() {
        std::set<std::string> settled;
        if (!flushObjectRemovals(store_.files, store_.flush, removed_)) {
            // Not known to be durable: the rows stay, and a later pass removes the objects again or finds
            // them gone.
            removed_.clear();
        }
        for (const std::vector<std::string>* ids : {&removed_, &alreadyGone_}) {
            for (const std::string& id : *ids) {
                if (store_.index.execute(indexsql::deleteVersion, {BackupIndex::Bind::text(id)})) {
                    settled.insert(id);
                }
            }
        }
        removed_.clear();
        alreadyGone_.clear();
        return settled;
    }

private:
    // Whether the object's folder is a folder on the drive, each level looked at from the held device
    // folder without following a link.
    bool hasObjectFolder(const fs::path& object) const {
        fs::path level;
        for (const fs::path& part : object.parent_path()) {
            level /= part;
            struct stat status {};
            if (::fstatat(store_.flush.folder(), level.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISDIR(status.st_mode)) {
                return false;
            }
        }
        return true;
    }

    const LocalBackupEngine::DriveStore& store_;
    std::vector<std::string> removed_;
    std::vector<std::string> alreadyGone_;
};

} // namespace

bool LocalBackupEngine::deleteObject(const std::string& objectID, const DriveStore& store) {
    RemovalPass pass(store);
    return pass.remove(objectID) && pass.settle().contains(objectID);
}

std::int64_t LocalBackupEngine::makeRoom(std::int64_t needed, const DriveStore& store,
                                         const ObjectSet& liveObjects, SystemTime now) {
    std::vector<IndexedVersion> versions = store.index.expiredVersions(toUnixSeconds(now) + 1);
    std::stable_sort(versions.begin(), versions.end(), [](const IndexedVersion& a, const IndexedVersion& b) {
        return a.supersededAt.value_or(0) < b.supersededAt.value_or(0);
    });
    RemovalPass pass(store);
    std::int64_t freed = 0;
    for (const IndexedVersion& version : versions) {
        if (freed >= needed) {
            break;
        }
        if (!newerCopyIsKnown(store.index.file(version.path), version.keldraFileID, liveObjects)) {
            continue;
        }
        // The space is free once the file is removed, whether or not its row goes with this pass.
        if (pass.remove(version.keldraFileID)) {
            freed += version.size;
        }
    }
    (void)pass.settle();
    return freed;
}

std::int64_t LocalBackupEngine::pruneVersions(std::int64_t retentionDays, const DriveStore& store,
                                              const ObjectSet& liveObjects, SystemTime now) {
    const double cutoff = periodCutoff(now, retentionDays);
    RemovalPass pass(store);
    for (const IndexedVersion& version : store.index.expiredVersions(cutoff)) {
        if (newerCopyIsKnown(store.index.file(version.path), version.keldraFileID, liveObjects)) {
            (void)pass.remove(version.keldraFileID);
            continue;
        }
        // Without a current copy on the drive this version may be the only one left: make it current again.
        makeCurrentAgain(store.index, version);
    }
    return static_cast<std::int64_t>(pass.settle().size());
}

std::int64_t LocalBackupEngine::purgeDeletedFiles(std::int64_t graceDays,
                                                  const std::unordered_set<std::string>& scannedSourceIDs,
                                                  const UncertainPaths& uncertain,
                                                  const ExclusionRules& rules, const DriveStore& store,
                                                  const ScanFileSystem& sourceFiles, SystemTime now) {
    using Bind = BackupIndex::Bind;
    const double cutoff = periodCutoff(now, graceDays);
    RemovalPass pass(store);
    // Each file whose copies were all removed, with them: its row goes once their rows have.
    std::vector<std::pair<std::string, std::set<std::string>>> emptied;
    // Only the rows missing for longer than the grace period: not every row of the drive at once.
    for (const IndexedFile& row : store.index.filesMissingBefore(cutoff)) {
        if (scannedSourceIDs.empty() || !scannedSourceIDs.contains(row.sourceID) ||
            uncertain.contains(row.path) || rules.isExcluded(row.path)) {
            continue;
        }
        if (!missingFileIsGone(store.index, sourceFiles, row)) {
            continue;
        }
        std::set<std::string> objectIDs = store.index.copyIDs(row);
        // Stop at the first failure: a files row is never deleted while any of its copies is still recorded.
        if (std::all_of(objectIDs.begin(), objectIDs.end(),
                        [&](const std::string& id) { return pass.remove(id); })) {
            emptied.emplace_back(row.path, std::move(objectIDs));
        }
    }
    const std::set<std::string> settled = pass.settle();
    std::int64_t removed = 0;
    for (const auto& [path, objectIDs] : emptied) {
        if (std::includes(settled.begin(), settled.end(), objectIDs.begin(), objectIDs.end()) &&
            store.index.execute(indexsql::deleteFile, {Bind::text(path)})) {
            ++removed;
        }
    }
    return removed;
}

void LocalBackupEngine::cleanTemporaryFiles(const fs::path& deviceFolder, const DriveFileSystem& files) {
    std::error_code error;
    fs::directory_iterator prefixes(deviceFolder / LocalFormat::objectsFolderName, error);
    if (error) {
        return;
    }
    for (const fs::directory_iterator end; prefixes != end; prefixes.increment(error)) {
        const fs::path prefix = prefixes->path();
        std::error_code listError;
        // Only prefix folders are looked into; scratch-like names directly in "objects" are left alone.
        if (!prefixes->is_directory(listError) || prefixes->is_symlink(listError)) {
            continue;
        }
        fs::directory_iterator entries(prefix, listError);
        if (listError) {
            continue;
        }
        for (const fs::directory_iterator last; entries != last; entries.increment(listError)) {
            const std::string name = entries->path().filename().string();
            if (name.starts_with(LocalFormat::temporaryObjectPrefix) ||
                name.starts_with(LocalFormat::scratchBodyPrefix)) {
                (void)files.removeItem(entries->path());
            }
        }
    }
}

} // namespace keldra
