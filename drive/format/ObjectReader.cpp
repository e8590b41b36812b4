#include "core/fs/AtomicFile.h"
#include "core/fs/RegularFile.h"
#include "core/fs/UniqueFd.h"
#include "drive/format/FileIo.h"
#include "drive/format/FormatCrypto.h"
#include "drive/format/LocalFormat.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace keldra::LocalFormat {
namespace {

struct OpenedObject {
    UniqueFd fd;
    std::uint64_t fileSize = 0;
    std::uint32_t slotSize = 0;
};

// The identifier an object is sealed for is its file name, never anything stored inside it.
std::string objectIDOf(const std::filesystem::path& object) {
    return object.stem().string();
}

// Checks an opened object's magic and slot length; every length is checked against the bounds and the
// file's real size before anything is allocated from it.
OpenedObject checkObject(UniqueFd fd) {
    OpenedObject opened;
    opened.fd = std::move(fd);
    struct stat status {};
    if (::fstat(opened.fd.get(), &status) != 0) {
        throwErrno(errno, "read the backup file's size");
    }
    if (!S_ISREG(status.st_mode)) {
        throwErrno(EINVAL, "open the backup file");
    }
    opened.fileSize = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    std::uint8_t head[8];
    if (preadFully(opened.fd.get(), head, sizeof head, 0, "read the backup file") < sizeof head ||
        !std::equal(objectMagic.begin(), objectMagic.end(), head)) {
        throw FormatError(FormatError::Kind::notAnObject);
    }
    opened.slotSize = readBigEndian32(head + 4);
    if (opened.slotSize < minimumSlotSize || opened.slotSize > maximumSlotSize) {
        throw FormatError(FormatError::Kind::badHeader);
    }
    return opened;
}

// Opens an object and checks it.
OpenedObject openObject(const std::filesystem::path& object) {
    // A pipe or device named like an object must not hang the reader, nor a link lead it off the drive.
    int openError = 0;
    UniqueFd fd = openRegularFile(object, openError);
    if (!fd) {
        throwErrno(openError, "open the backup file");
    }
    return checkObject(std::move(fd));
}

// Opens the object `fileName` in the folder open as `folder` as openRegularFile opens a path: no link
// followed, no pipe or device waited on.
UniqueFd openObjectAt(int folder, const char* fileName) {
    UniqueFd fd(::openat(folder, fileName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        throwErrno(errno, "open the backup file");
    }
    return fd;
}

// A temporary file beside the restore target that is removed unless it was moved into place.
class RestoreScratch {
public:
    explicit RestoreScratch(const std::filesystem::path& target) : path_(temporarySibling(target)) {}
    ~RestoreScratch() {
        fd_.reset();
        if (!committed_) {
            ::unlink(path_.c_str());
        }
    }
    RestoreScratch(const RestoreScratch&) = delete;
    RestoreScratch& operator=(const RestoreScratch&) = delete;

    void create() {
        fd_.reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (!fd_) {
            throw FormatError::io(std::string(cannotWriteRestoredMessage), {errno, std::generic_category()});
        }
    }
    int fd() const { return fd_.get(); }

    void commit(const std::filesystem::path& target) {
        if (::fsync(fd_.get()) != 0) {
            throwErrno(errno, "flush the restored file");
        }
        if (fd_.close() != 0) {
            throwErrno(errno, "close the restored file");
        }
        if (::rename(path_.c_str(), target.c_str()) != 0) {
            throwErrno(errno, "move the restored file into place");
        }
        committed_ = true;
        // The move counts only once it is on disk.
        if (const std::error_code error = syncDirectory(target.parent_path())) {
            throwErrno(error.value(), "flush the restored file's folder");
        }
    }

private:
    std::filesystem::path path_;
    UniqueFd fd_;
    bool committed_ = false;
};

} // namespace

Metadata readMetadata(const std::filesystem::path& object, const KeldraKey& key) {
    const std::string objectID = objectIDOf(object);
    OpenedObject opened = openObject(object);
    if (opened.fileSize < 8 + std::uint64_t{opened.slotSize}) {
        throw FormatError(FormatError::Kind::badHeader);
    }
    Bytes slot(opened.slotSize);
    if (preadFully(opened.fd.get(), slot.data(), slot.size(), 8, "read the backup file") < slot.size()) {
        throw FormatError(FormatError::Kind::badHeader);
    }
    const std::size_t length = slot.size() - nonceSize - tagSize;
    std::uint8_t* ciphertext = slot.data() + nonceSize;
    if (!openInPlace(contentKey(key), slot.data(), ciphertext, length, ciphertext + length,
                     metadataAad(objectID))) {
        throw FormatError(FormatError::Kind::authFailed);
    }
    auto metadata = decodeMetadata(std::string_view(reinterpret_cast<const char*>(ciphertext), length));
    if (!metadata) {
        throw FormatError(FormatError::Kind::authFailed);
    }
    return std::move(*metadata);
}

Metadata readMetadataAt(int folder, const char* fileName, std::string_view objectID,
                        const SymmetricKey& content) {
    const UniqueFd fd = openObjectAt(folder, fileName);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        throwErrno(errno, "read the backup file's size");
    }
    if (!S_ISREG(status.st_mode)) {
        throwErrno(EINVAL, "open the backup file");
    }
    // The head and a slot of the usual size in one read; a larger slot is read on.
    std::uint8_t buffer[8 + metadataSlotSize];
    const std::size_t got = preadFully(fd.get(), buffer, sizeof buffer, 0, "read the backup file");
    if (got < 8 || !std::equal(objectMagic.begin(), objectMagic.end(), buffer)) {
        throw FormatError(FormatError::Kind::notAnObject);
    }
    const std::uint32_t slotSize = readBigEndian32(buffer + 4);
    if (slotSize < minimumSlotSize || slotSize > maximumSlotSize) {
        throw FormatError(FormatError::Kind::badHeader);
    }
    Bytes larger;
    std::uint8_t* slot = buffer + 8;
    if (slotSize > metadataSlotSize) {
        larger.resize(slotSize);
        std::copy(buffer + 8, buffer + got, larger.data());
        const std::size_t rest = slotSize - (got - 8);
        if (got < sizeof buffer ||
            preadFully(fd.get(), larger.data() + (got - 8), rest, got, "read the backup file") < rest) {
            throw FormatError(FormatError::Kind::badHeader);
        }
        slot = larger.data();
    } else if (got < 8 + std::size_t{slotSize}) {
        throw FormatError(FormatError::Kind::badHeader);
    }
    const std::size_t length = slotSize - nonceSize - tagSize;
    std::uint8_t* ciphertext = slot + nonceSize;
    if (!openInPlace(content, slot, ciphertext, length, ciphertext + length, metadataAad(objectID))) {
        throw FormatError(FormatError::Kind::authFailed);
    }
    auto metadata = decodeMetadata(std::string_view(reinterpret_cast<const char*>(ciphertext), length));
    if (!metadata) {
        throw FormatError(FormatError::Kind::authFailed);
    }
    return std::move(*metadata);
}

namespace {

// Checks the object's head, then makes the file to write to with `open` (only then, so a file that is
// not an object leaves nothing made) and writes every record's plaintext to the descriptor it returns.
template <typename Open>
void decryptRecords(OpenedObject opened, std::string_view objectID, const SymmetricKey& content,
                    const CancelToken& cancel, const ChunkObserver& onChunk, Open open) {

    std::uint8_t sizeField[4];
    if (preadFully(opened.fd.get(), sizeField, sizeof sizeField, 8 + std::uint64_t{opened.slotSize},
                   "read the backup file") < sizeof sizeField) {
        throw FormatError(FormatError::Kind::truncated);
    }
    const std::uint32_t chunk = readBigEndian32(sizeField);
    if (chunk == 0 || chunk > maximumChunkSize) {
        throw FormatError(FormatError::Kind::badHeader);
    }
    const std::uint64_t fullRecord = std::uint64_t{chunk} + recordOverhead;

    const int out = open();

    std::uint64_t position = 12 + std::uint64_t{opened.slotSize};
    throwIfCancelled(cancel);
    Bytes record;
    for (std::uint64_t index = 0;; ++index) {
        const std::uint64_t remaining = opened.fileSize > position ? opened.fileSize - position : 0;
        if (remaining < recordOverhead) {
            throw FormatError(FormatError::Kind::truncated);
        }
        const std::uint64_t length = std::min(remaining, fullRecord);
        const bool last = remaining <= fullRecord;
        // Sized by the checked chunk size and the file's real size, never by an unchecked field.
        record.resize(static_cast<std::size_t>(length));
        if (preadFully(opened.fd.get(), record.data(), record.size(), position, "read the backup file") <
            record.size()) {
            throw FormatError(FormatError::Kind::truncated);
        }
        const std::size_t plainLength = record.size() - recordOverhead;
        std::uint8_t* ciphertext = record.data() + nonceSize;
        if (!openInPlace(content, record.data(), ciphertext, plainLength, ciphertext + plainLength,
                         chunkAad(objectID, index, last))) {
            throw FormatError(FormatError::Kind::authFailed);
        }
        const struct iovec piece[] = {{ciphertext, plainLength}};
        writeAll(out, piece, 1, "write the restored file");
        if (plainLength > 0 && onChunk) {
            onChunk(plainLength);
        }
        position += length;
        if (last) {
            break;
        }
        throwIfCancelled(cancel);
    }
}

} // namespace

void restoreObject(const std::filesystem::path& object, const std::filesystem::path& target,
                   const KeldraKey& key, const CancelToken& cancel, const ChunkObserver& onChunk) {
    RestoreScratch scratch(target);
    decryptRecords(openObject(object), objectIDOf(object), contentKey(key), cancel, onChunk, [&] {
        scratch.create();
        return scratch.fd();
    });
    scratch.commit(target);
}

void restoreObjectInto(const std::filesystem::path& object, int fd, const KeldraKey& key,
                       const CancelToken& cancel, const ChunkObserver& onChunk) {
    decryptRecords(openObject(object), objectIDOf(object), contentKey(key), cancel, onChunk,
                   [fd] { return fd; });
}

void restoreObjectAt(int folder, std::string_view objectID, const SymmetricKey& content, int fd,
                     const CancelToken& cancel) {
    const std::string fileName = std::string(objectID) + std::string(objectExtension);
    decryptRecords(checkObject(openObjectAt(folder, fileName.c_str())), objectID, content, cancel, {},
                   [fd] { return fd; });
}

} // namespace keldra::LocalFormat
