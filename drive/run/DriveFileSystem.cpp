/*
 * Performs the drive run's file operations on the real file system, reaching items below an open
 * folder without following links. An object is written under a temporary name with deferred
 * flushing, moved into place with renameat, and later made durable in groups. flushItems does this
 * either with one syncfs of the drive or by starting every file's write-back, fsyncing each file,
 * and then fsyncing each folder. flushObjectRemovals opens each touched fan-out folder once and
 * hands those descriptors to flushRemovals.
 */
#include "drive/run/DriveFileSystem.h"

#include "core/fs/UniqueFd.h"
#include "drive/catalog/LocalCatalog.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace keldra {

namespace {

// Opens what `relative` names below the folder open as `folder`, one level at a time and following no link
// at any level; none, with errno set, if a level is missing, a link or not a folder.
UniqueFd openBelow(int folder, const std::filesystem::path& relative, int flags) {
    // An absolute path would make openat ignore `folder`, and an empty one names nothing to open.
    if (relative.empty() || relative.is_absolute()) {
        errno = EINVAL;
        return UniqueFd();
    }
    UniqueFd level;
    int at = folder;
    for (const std::filesystem::path& part : relative) {
        // Refused so the walk can never climb above `folder`.
        if (part == "..") {
            errno = EINVAL;
            return UniqueFd();
        }
        const bool last = part == relative.filename();
        // Levels before the last are opened read-only as folders; only the level matching the
        // final name gets the caller's flags.
        UniqueFd next(
            ::openat(at, part.c_str(), (last ? flags : O_RDONLY | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            return UniqueFd();
        }
        // The child is opened from the parent before the parent's descriptor is released by this
        // move, so only the current level stays open.
        level = std::move(next);
        at = level.get();
    }
    return level;
}

} // namespace

LocalFormat::WriteResult RealDriveFileSystem::writeObject(
    const std::filesystem::path& source, std::int64_t readLimit, int folder,
    const std::filesystem::path& temporary, std::string_view objectID, const LocalFormat::ObjectKeys& keys,
    const LocalFormat::MetadataBuilder& metadata, const LocalFormat::ChunkObserver& onChunk,
    const CancelToken& cancel, LocalFormat::ChunkBufferPool& buffers) const {
    // Only the temporary's name is used because it is created inside `folder`. Deferred flushing
    // leaves durability to flushItems for the whole group.
    return LocalFormat::writeObjectAt(folder, temporary.filename().string(), source, objectID, keys, metadata,
                                      onChunk, cancel, readLimit, LocalFormat::Flush::deferred, &buffers);
}

void RealDriveFileSystem::moveItem(int folder, const std::filesystem::path& from,
                                   const std::filesystem::path& to) const {
    // Both names resolve in the same open folder, so the copy replaces any item named `to` there
    // in one step.
    if (::renameat(folder, from.filename().c_str(), folder, to.filename().c_str()) != 0) {
        throw std::system_error(errno, std::generic_category(), "move the copy into place");
    }
}

GroupFlush RealDriveFileSystem::startFlushes(const std::filesystem::path& deviceFolder) const {
    return GroupFlush::open(deviceFolder);
}

void RealDriveFileSystem::flushItems(const GroupFlush& flush, const std::vector<std::filesystem::path>& files,
                                     const std::vector<std::filesystem::path>& folders) const {
    if (flush.method() == GroupFlushMethod::wholeFileSystem) {
        // Writes back and waits for every file and folder of the drive, commits its journal and flushes
        // the device; fails with any write-back error since the run opened the folder.
        if (::syncfs(flush.folder()) != 0) {
            throw std::system_error(errno, std::generic_category(), "flush the copies to the drive");
        }
        return;
    }
    // Every descriptor stays open until all fsyncs finish, so each wait covers the write-back
    // started on it.
    std::vector<UniqueFd> opened;
    opened.reserve(files.size());
    for (const std::filesystem::path& file : files) {
        UniqueFd fd = openBelow(flush.folder(), file, O_RDONLY);
        if (!fd) {
            throw std::system_error(errno, std::generic_category(), "flush the copies to the drive");
        }
        // Every file's write-back starts before the first wait, so the device sees the group at once.
        (void)::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
        opened.push_back(std::move(fd));
    }
    for (const UniqueFd& fd : opened) {
        if (::fsync(fd.get()) != 0) {
            throw std::system_error(errno, std::generic_category(), "flush the copies to the drive");
        }
    }
    // Folders are synced after their files, making the new entries durable only once the contents
    // they name are.
    for (const std::filesystem::path& folder : folders) {
        const UniqueFd fd = openBelow(flush.folder(), folder, O_RDONLY | O_DIRECTORY);
        if (!fd || ::fsync(fd.get()) != 0) {
            throw std::system_error(errno, std::generic_category(), "flush the copies' folders");
        }
    }
}

void RealDriveFileSystem::flushRemovals(const GroupFlush& flush, const std::vector<int>& folders) const {
    if (flush.method() == GroupFlushMethod::wholeFileSystem) {
        // Commits the drive's journal, which holds the removals, and flushes the device.
        if (::syncfs(flush.folder()) != 0) {
            throw std::system_error(errno, std::generic_category(), "flush the removals to the drive");
        }
        return;
    }
    // The descriptors belong to the caller and are not closed here.
    for (const int folder : folders) {
        if (::fsync(folder) != 0) {
            throw std::system_error(errno, std::generic_category(), "flush the removals to the drive");
        }
    }
}

std::error_code RealDriveFileSystem::removeItem(const std::filesystem::path& path) const {
    if (::unlink(path.c_str()) != 0) {
        return {errno, std::generic_category()};
    }
    return {};
}

std::error_code RealDriveFileSystem::removeItemAt(int folder, const std::filesystem::path& relative) const {
    // A path such as "a/" has no file name to unlink.
    if (relative.empty() || relative.is_absolute() || !relative.has_filename()) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    UniqueFd level;
    int at = folder;
    // The parent is reached through openBelow, so a link anywhere on the way fails the removal
    // instead of removing elsewhere. unlinkat then removes a final link itself, not its target.
    if (relative.has_parent_path()) {
        level = openBelow(folder, relative.parent_path(), O_RDONLY | O_DIRECTORY);
        if (!level) {
            return {errno, std::generic_category()};
        }
        at = level.get();
    }
    if (::unlinkat(at, relative.filename().c_str(), 0) != 0) {
        return {errno, std::generic_category()};
    }
    return {};
}

UniqueFd RealDriveFileSystem::makeAndOpenFolder(int parent, const std::filesystem::path& path,
                                                std::error_code& error) const {
    const std::string name = path.filename().string();
    // An existing folder is reused; the open below still checks that it really is a folder.
    if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) {
        error = {errno, std::generic_category()};
        return UniqueFd();
    }
    UniqueFd folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        // A link (ELOOP) or a file (ENOTDIR) in the folder's place would send what goes in it elsewhere.
        error = errno == ELOOP ? std::make_error_code(std::errc::not_a_directory)
                               : std::error_code(errno, std::generic_category());
        return UniqueFd();
    }
    error = {};
    return folder;
}

bool RealDriveFileSystem::forEachObject(const std::filesystem::path& deviceFolder,
                                        const std::function<void(std::string_view)>& onObject,
                                        const CancelToken& cancel) const {
    return LocalCatalog::forEachObject(deviceFolder, onObject, cancel);
}

std::error_code RealDriveFileSystem::writeHeader(const std::filesystem::path& backupFolder,
                                                 const LocalFormat::BackupHeader& header) const {
    if (const std::error_code written = LocalFormat::writeHeaderFile(backupFolder, header)) {
        return written;
    }
    (void)LocalFormat::writeReadmeFile(backupFolder);
    return {};
}

std::optional<LocalFormat::BackupHeader>
RealDriveFileSystem::readHeader(const std::filesystem::path& backupFolder) const {
    return LocalFormat::readHeaderFile(backupFolder);
}

bool flushObjectRemovals(const DriveFileSystem& files, const GroupFlush& flush,
                         const std::vector<std::string>& ids) {
    // With nothing removed, there is nothing to flush and nothing is opened.
    if (ids.empty()) {
        return true;
    }
    const UniqueFd objects(::openat(flush.folder(), std::string(LocalFormat::objectsFolderName).c_str(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!objects) {
        return false;
    }
    std::map<std::string, UniqueFd, std::less<>> folders;
    for (const std::string& id : ids) {
        const std::string prefix = LocalFormat::objectPath({}, id).parent_path().filename().string();
        // Many ids share a fan-out folder, so each folder is opened and flushed only once.
        if (folders.contains(prefix)) {
            continue;
        }
        UniqueFd folder(
            ::openat(objects.get(), prefix.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // A fan-out folder that cannot be opened cannot be flushed, so the removals are reported
        // as not made durable.
        if (!folder) {
            return false;
        }
        folders.emplace(prefix, std::move(folder));
    }
    // The map keeps owning the descriptors, so they stay open through flushRemovals.
    std::vector<int> held;
    held.reserve(folders.size());
    for (const auto& [prefix, folder] : folders) {
        held.push_back(folder.get());
    }
    try {
        files.flushRemovals(flush, held);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

} // namespace keldra
