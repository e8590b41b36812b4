#pragma once

#include "core/crypto/KeldraKey.h"
#include "core/fs/UniqueFd.h"
#include "core/seams/CancelToken.h"
#include "drive/format/ChunkBuffers.h"
#include "drive/format/LocalFormat.h"
#include "drive/run/GroupFlush.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace keldra {

// The writes a drive run makes to the drive. The real one is the on-drive format's writer and POSIX calls;
// tests put one in its place that fails with a full, read-only or vanished drive (running as root, they
// cannot provoke most of these otherwise).
class DriveFileSystem {
public:
    virtual ~DriveFileSystem() = default;

    // As LocalFormat::writeObjectAt (keys derived once by the run): the temporary object is created, never
    // through a link, as the file name of `temporary` in the folder open as `folder`, which the run made and
    // opened without following links; `temporary` is its path as the run names it. Reads at most `readLimit`
    // bytes of the source, with the chunk buffers of the run's pool, and leaves the object unflushed:
    // flushItems makes a group of them durable at once. Safe to call from several threads at once.
    virtual LocalFormat::WriteResult
    writeObject(const std::filesystem::path& source, std::int64_t readLimit, int folder,
                const std::filesystem::path& temporary, std::string_view objectID,
                const LocalFormat::ObjectKeys& keys, const LocalFormat::MetadataBuilder& metadata,
                const LocalFormat::ChunkObserver& onChunk, const CancelToken& cancel,
                LocalFormat::ChunkBufferPool& buffers) const = 0;
    // Renames a finished object into place within the folder open as `folder` (the file names of `from`
    // and `to`); not yet durable (flushItems). Throws std::system_error. Safe from several threads at once.
    virtual void moveItem(int folder, const std::filesystem::path& from,
                          const std::filesystem::path& to) const = 0;
    // Chooses how the run's groups are flushed; called once as the run starts, before it writes any object.
    // Throws std::system_error.
    virtual GroupFlush startFlushes(const std::filesystem::path& deviceFolder) const = 0;
    // Makes the files' contents and the folders that name them durable, so copies recorded afterwards
    // survive a power cut: each file and folder in turn, or the whole file system at once, as `flush`
    // says. Both are named relative to the device folder the flush holds and are reached from it without
    // following any link. Throws std::system_error on the first failure.
    virtual void flushItems(const GroupFlush& flush, const std::vector<std::filesystem::path>& files,
                            const std::vector<std::filesystem::path>& folders) const = 0;
    // Makes the removal of files from the folders open as `folders` durable, so an identifier dropped from
    // the unrecorded list afterwards never names an object a power cut brings back: each folder in turn, or
    // the whole file system at once through the folder `flush` holds, as `flush` says. Throws
    // std::system_error on the first failure.
    virtual void flushRemovals(const GroupFlush& flush, const std::vector<int>& folders) const = 0;
    // Removes one file; the system's error, or none.
    virtual std::error_code removeItem(const std::filesystem::path& path) const = 0;
    // Removes one file named relative to a folder descriptor the run holds, following no link on the way.
    // The descriptor reaches the drive's own file system even once its mount point is gone or leads
    // elsewhere, so "no such file" here means the file is not on the drive. The system's error, or none.
    virtual std::error_code removeItemAt(int folder, const std::filesystem::path& relative) const = 0;
    // Creates the folder named by the file name of `path` in the folder open as `parent` unless it is
    // there, and opens it without following a link: a link or file in its place is ENOTDIR. The
    // descriptor, or none with `error` set.
    virtual UniqueFd makeAndOpenFolder(int parent, const std::filesystem::path& path,
                                       std::error_code& error) const = 0;
    // Names each object in the device folder's objects folder, as LocalCatalog::forEachObject: false when
    // it can't be read (a missing one holds none). Throws CancelledError once `cancel` is requested.
    virtual bool forEachObject(const std::filesystem::path& deviceFolder,
                               const std::function<void(std::string_view)>& onObject,
                               const CancelToken& cancel) const = 0;
    // Writes a new backup folder's header ("backup.json"), then its "README.txt", in the backup folder the
    // run holds (`backupFolder` reaches it), each in one atomic whole-file write. The header's error, or
    // none: a README that can't be written is left out.
    virtual std::error_code writeHeader(const std::filesystem::path& backupFolder,
                                        const LocalFormat::BackupHeader& header) const = 0;
    // The header of the backup folder the run holds; none when it can't be read or decoded.
    virtual std::optional<LocalFormat::BackupHeader>
    readHeader(const std::filesystem::path& backupFolder) const = 0;
};

class RealDriveFileSystem : public DriveFileSystem {
public:
    LocalFormat::WriteResult writeObject(const std::filesystem::path& source, std::int64_t readLimit,
                                         int folder, const std::filesystem::path& temporary,
                                         std::string_view objectID, const LocalFormat::ObjectKeys& keys,
                                         const LocalFormat::MetadataBuilder& metadata,
                                         const LocalFormat::ChunkObserver& onChunk, const CancelToken& cancel,
                                         LocalFormat::ChunkBufferPool& buffers) const override;
    void moveItem(int folder, const std::filesystem::path& from,
                  const std::filesystem::path& to) const override;
    GroupFlush startFlushes(const std::filesystem::path& deviceFolder) const override;
    void flushItems(const GroupFlush& flush, const std::vector<std::filesystem::path>& files,
                    const std::vector<std::filesystem::path>& folders) const override;
    void flushRemovals(const GroupFlush& flush, const std::vector<int>& folders) const override;
    std::error_code removeItem(const std::filesystem::path& path) const override;
    std::error_code removeItemAt(int folder, const std::filesystem::path& relative) const override;
    UniqueFd makeAndOpenFolder(int parent, const std::filesystem::path& path,
                               std::error_code& error) const override;
    bool forEachObject(const std::filesystem::path& deviceFolder,
                       const std::function<void(std::string_view)>& onObject,
                       const CancelToken& cancel) const override;
    std::error_code writeHeader(const std::filesystem::path& backupFolder,
                                const LocalFormat::BackupHeader& header) const override;
    std::optional<LocalFormat::BackupHeader>
    readHeader(const std::filesystem::path& backupFolder) const override;
};

// Makes the removal of the objects `ids` from their fan-out folders durable through `files`, reaching each
// folder from the device folder `flush` holds without following a link. False when a folder cannot be
// opened or the flush fails: the removals are then not known to be durable.
bool flushObjectRemovals(const DriveFileSystem& files, const GroupFlush& flush,
                         const std::vector<std::string>& ids);

} // namespace keldra
