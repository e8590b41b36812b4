#include "core/fs/CachedPages.h"
#include "core/fs/FdIo.h"
#include "core/fs/RegularFile.h"
#include "core/fs/UniqueFd.h"
#include "drive/format/ChunkBuffers.h"
#include "drive/format/FileIo.h"
#include "drive/format/FormatCrypto.h"
#include "drive/format/LocalFormat.h"
#include "drive/format/SealAhead.h"
#include "drive/format/SourceChunkReader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/uio.h>
#include <system_error>
#include <unistd.h>

namespace keldra::LocalFormat {
namespace {

// Each chunk is checksummed, sealed and written in pieces of this size. Measured against 64 KiB, 1 MiB and
// whole 4 MiB chunks: the smaller pieces cost the least system time, and 256 KiB needs a quarter of
// 64 KiB's calls.
constexpr std::size_t writePieceSize = 262144;
// Objects of at least this many bytes start their write-back as each chunk is written.
constexpr std::int64_t earlyWriteBackBytes = 262144;

Bytes objectHead() {
    Bytes head(recordsOffset, 0);
    std::copy(objectMagic.begin(), objectMagic.end(), head.begin());
    writeBigEndian32(head.data() + 4, metadataSlotSize);
    writeBigEndian32(head.data() + 8 + metadataSlotSize, chunkSize);
    return head;
}

// Creates the temporary object `name` in the folder open as `folder` (AT_FDCWD: the name is a path), empty;
// any file of that name is replaced. The file is created exclusively, so a link planted under that name is
// never followed; a name already taken (a scratch file left by an interrupted copy) is unlinked and the
// creation tried once more. The head goes out with the first record.
UniqueFd createTemporary(int folder, const char* name) {
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    UniqueFd fd(::openat(folder, name, flags, 0644));
    if (!fd && errno == EEXIST) {
        if (::unlinkat(folder, name, 0) != 0 && errno != ENOENT) {
            throw FormatError::io(std::string(cannotWriteDriveMessage), {errno, std::generic_category()});
        }
        fd = UniqueFd(::openat(folder, name, flags, 0644));
    }
    if (!fd) {
        throw FormatError::io(std::string(cannotWriteDriveMessage), {errno, std::generic_category()});
    }
    return fd;
}

// An object whose records are one chunk, sealed but not yet written: it goes to the drive in one write
// together with the head, once the metadata slot is sealed.
struct HeldRecord {
    bool held = false;
    Nonce nonce{};
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
    Tag tag{};
};

// Reads, checksums, seals and writes the chunks one after another on this thread, each chunk a piece at a
// time (a file of one chunk has nothing to overlap). `head` (the object's first bytes, slot still zero) is
// written with the first piece. A file of one chunk is sealed whole and left in `held` for the caller to
// write with the sealed slot: one write per small object instead of three. Returns the plaintext length.
std::int64_t writeChunksInTurn(int out, const Bytes& head,
                               const std::function<std::size_t(std::uint8_t*)>& readChunk,
                               StreamingHmac& hmac, const SymmetricKey& content, std::string_view objectID,
                               const CancelToken& cancel, const ChunkObserver& onChunk, Flush flush,
                               const Nonce& firstNonce, std::unique_ptr<std::uint8_t[]>& current,
                               HeldRecord& held) {
    std::int64_t total = 0;
    StreamingSeal seal(content);
    // Two buffers: the chunk being sealed and the one read ahead, which decides the last flag. Left
    // uninitialised, and the second made only once a file fills the first, so small files cost little.
    current = std::make_unique_for_overwrite<std::uint8_t[]>(chunkSize);
    std::unique_ptr<std::uint8_t[]> next;
    std::size_t currentLength = readChunk(current.get());
    throwIfCancelled(cancel);

    for (std::uint64_t index = 0;; ++index) {
        std::size_t nextLength = 0;
        if (currentLength == chunkSize) {
            if (!next) {
                next = std::make_unique_for_overwrite<std::uint8_t[]>(chunkSize);
            }
            nextLength = readChunk(next.get());
        }
        const bool last = nextLength == 0;
        const bool hold = index == 0 && last;

        // Checksummed, sealed and written a piece at a time, each piece still in the cache from the one
        // step to the next; the bytes on the drive are those of one record sealed whole.
        const Nonce nonce = index == 0 ? firstNonce : randomNonce();
        seal.begin(nonce, chunkAad(objectID, index, last));
        std::size_t done = 0;
        do {
            const std::size_t piece = std::min(writePieceSize, currentLength - done);
            std::uint8_t* data = current.get() + done;
            hmac.update(data, piece);
            seal.update(data, piece);
            struct iovec pieces[4];
            int count = 0;
            if (index == 0 && done == 0) {
                pieces[count++] = {const_cast<std::uint8_t*>(head.data()), head.size()};
            }
            if (done == 0) {
                pieces[count++] = {const_cast<std::uint8_t*>(nonce.data()), nonce.size()};
            }
            pieces[count++] = {data, piece};
            done += piece;
            Tag tag{};
            if (done == currentLength) {
                tag = seal.finish();
                pieces[count++] = {tag.data(), tag.size()};
            }
            if (hold) {
                if (done == currentLength) {
                    held = {true, nonce, current.get(), currentLength, tag};
                }
                continue;
            }
            writeAll(out, pieces, count, "write to the drive");
        } while (done < currentLength);
        total += static_cast<std::int64_t>(currentLength);
        if (!hold && flush == Flush::deferred && total >= earlyWriteBackBytes) {
            // The drive writes this chunk while the next one is read and sealed; the caller's flush then
            // finds little left to wait for. A small object waits for its group's flush, which writes back
            // the whole group at once: a write-back started per small file costs more than it overlaps.
            (void)::sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
        }
        if (currentLength > 0 && onChunk) {
            onChunk(currentLength);
        }
        if (last) {
            break;
        }
        throwIfCancelled(cancel);
        std::swap(current, next);
        currentLength = nextLength;
    }
    return total;
}

// Writes the object into `out`, a temporary file just created, and closes it.
WriteResult writeObjectInto(UniqueFd out, const std::filesystem::path& source, std::string_view objectID,
                            const ObjectKeys& keys, const MetadataBuilder& metadata,
                            const ChunkObserver& onChunk, const CancelToken& cancel, std::int64_t readLimit,
                            Flush flush, ChunkBufferPool* buffers);

} // namespace

std::string hexString(const std::uint8_t* data, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 0xf]);
    }
    return out;
}

std::string chunkAad(std::string_view objectID, std::uint64_t index, bool last) {
    std::string aad(objectID);
    for (int shift = 56; shift >= 0; shift -= 8) {
        aad.push_back(static_cast<char>((index >> shift) & 0xff));
    }
    aad.push_back(last ? '\x01' : '\x00');
    return aad;
}

WriteResult writeObject(const std::filesystem::path& source, const std::filesystem::path& temporary,
                        std::string_view objectID, const KeldraKey& key, const MetadataBuilder& metadata,
                        const ChunkObserver& onChunk, const CancelToken& cancel, std::int64_t readLimit,
                        Flush flush, ChunkBufferPool* buffers) {
    const ObjectKeys keys = ObjectKeys::of(key);
    // Only the object's own fan-out folder is made. When a drive goes away its empty mount point stays
    // behind; rebuilding the whole path there would put the backup on the wrong disk.
    const auto folder = temporary.parent_path();
    if (const std::error_code made = makePlainFolder(folder.empty() ? "." : folder)) {
        throwErrno(made.value(), "create the object's folder");
    }
    return writeObjectIn(source, temporary, objectID, keys, metadata, onChunk, cancel, readLimit, flush,
                         buffers);
}

WriteResult writeObjectIn(const std::filesystem::path& source, const std::filesystem::path& temporary,
                          std::string_view objectID, const ObjectKeys& keys, const MetadataBuilder& metadata,
                          const ChunkObserver& onChunk, const CancelToken& cancel, std::int64_t readLimit,
                          Flush flush, ChunkBufferPool* buffers) {
    return writeObjectInto(createTemporary(AT_FDCWD, temporary.c_str()), source, objectID, keys, metadata,
                           onChunk, cancel, readLimit, flush, buffers);
}

WriteResult writeObjectAt(int folder, const std::string& name, const std::filesystem::path& source,
                          std::string_view objectID, const ObjectKeys& keys, const MetadataBuilder& metadata,
                          const ChunkObserver& onChunk, const CancelToken& cancel, std::int64_t readLimit,
                          Flush flush, ChunkBufferPool* buffers) {
    return writeObjectInto(createTemporary(folder, name.c_str()), source, objectID, keys, metadata, onChunk,
                           cancel, readLimit, flush, buffers);
}

namespace {

WriteResult writeObjectInto(UniqueFd out, const std::filesystem::path& source, std::string_view objectID,
                            const ObjectKeys& keys, const MetadataBuilder& metadata,
                            const ChunkObserver& onChunk, const CancelToken& cancel, std::int64_t readLimit,
                            Flush flush, ChunkBufferPool* buffers) {
    const SymmetricKey& content = keys.content;
    Bytes head = objectHead();
    int openError = 0;
    struct stat sourceStatus {};
    UniqueFd in = openRegularFile(source, openError, sourceStatus);
    if (!in) {
        throw SourceReadError(openError);
    }
    // Never more than the limit: a file swapped for an endless one must not fill the drive.
    std::uint64_t left = readLimit < 0 ? UINT64_MAX : static_cast<std::uint64_t>(readLimit);
    const auto sizeWhenOpened = static_cast<std::uint64_t>(std::max<off_t>(sourceStatus.st_size, 0));
    // What the user had in memory before the copy read it stays there; the rest is dropped once read.
    const CachedPages cachedBefore = CachedPages::of(in.get(), sizeWhenOpened);
    std::uint64_t offset = 0;
    auto readChunk = [&](std::uint8_t* buffer) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(chunkSize, left));
        int error = 0;
        // Told what is left of the file as opened, so a small file is read without a last read to find its
        // end: a file grown since is caught by the size read back once its copy is written.
        const auto endAt = static_cast<std::size_t>(sizeWhenOpened - std::min(offset, sizeWhenOpened));
        const std::size_t got = keldra::readFully(in.get(), buffer, wanted, error, endAt);
        if (error != 0) {
            throw SourceReadError(error);
        }
        left -= got;
        offset += got;
        return got;
    };

    StreamingHmac hmac(keys.checksum);
    std::int64_t total = 0;
    std::int64_t records = 0;
    std::unique_ptr<std::uint8_t[]> chunk;
    HeldRecord held;
    // The first record's nonce and the slot's, drawn together.
    const std::array<Nonce, 2> nonces = randomNoncePair();
    const bool severalChunks = sourceStatus.st_size > chunkSize && (readLimit < 0 || readLimit > chunkSize);
    if (severalChunks) {
        writeAll(out.get(), std::array{iovec{head.data(), head.size()}}.data(), 1, "write to the drive");
        // Threads read and seal the next chunks while this one is written; joined before the checksum is
        // taken, on every way out.
        SourceChunkReader reader(in.get(), readLimit);
        std::optional<ChunkBufferPool> ownBuffers;
        SealAhead ahead([&reader](std::uint8_t* buffer) { return reader.next(buffer); }, hmac, content,
                        objectID, cancel, buffers != nullptr ? *buffers : ownBuffers.emplace());
        for (;;) {
            const SealedChunk sealed = ahead.next();
            struct iovec pieces[3] = {{const_cast<std::uint8_t*>(sealed.nonce.data()), sealed.nonce.size()},
                                      {const_cast<std::uint8_t*>(sealed.data), sealed.length},
                                      {const_cast<std::uint8_t*>(sealed.tag.data()), sealed.tag.size()}};
            writeAll(out.get(), pieces, 3, "write to the drive");
            total += static_cast<std::int64_t>(sealed.length);
            ++records;
            if (flush == Flush::deferred) {
                (void)::sync_file_range(out.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
            }
            if (sealed.length > 0 && onChunk) {
                onChunk(sealed.length);
            }
            if (sealed.last) {
                break;
            }
            throwIfCancelled(cancel);
        }
    } else {
        total = writeChunksInTurn(out.get(), head, readChunk, hmac, content, objectID, cancel, onChunk, flush,
                                  nonces[0], chunk, held);
        records = total == 0 ? 1 : (total + chunkSize - 1) / chunkSize;
    }
    // Once read, the pages the copy brought into the cache are dropped: a backup reads each file once, and a
    // million of them would crowd out what the computer is using (and slowed a run of a million tiny files).
    cachedBefore.dropRead(in.get());
    in.reset();

    const auto digest = hmac.finish();
    // Every write either wrote all its bytes or threw: the object's size is what was written.
    WriteResult result{hexString(digest.data(), digest.size()), total,
                       static_cast<std::int64_t>(recordsOffset) + total + records * recordOverhead};

    std::string json;
    try {
        json = encodeMetadata(metadata(result.checksum, total));
    } catch (const std::invalid_argument&) {
        // A name that is not UTF-8 would give an object no reader can open: refuse it now.
        throwErrno(EILSEQ, "encode the file's metadata");
    }
    if (json.size() > metadataPlaintextSize) {
        throw FormatError::io(std::string(pathTooLongMessage));
    }
    // The slot is sealed in its place in the head.
    std::uint8_t* slot = head.data() + 8;
    const Nonce& nonce = nonces[1];
    std::copy(nonce.begin(), nonce.end(), slot);
    std::uint8_t* plaintext = slot + nonceSize;
    std::fill(plaintext, plaintext + metadataPlaintextSize, static_cast<std::uint8_t>(' '));
    std::copy(json.begin(), json.end(), plaintext);
    const Tag tag = sealInPlace(content, nonce, plaintext, metadataPlaintextSize, metadataAad(objectID));
    std::copy(tag.begin(), tag.end(), plaintext + metadataPlaintextSize);

    if (held.held) {
        struct iovec pieces[4] = {{head.data(), head.size()},
                                  {held.nonce.data(), held.nonce.size()},
                                  {const_cast<std::uint8_t*>(held.data), held.length},
                                  {held.tag.data(), held.tag.size()}};
        writeAll(out.get(), pieces, 4, "write to the drive");
    } else {
        pwriteAll(out.get(), slot, metadataSlotSize, 8, "write the object's metadata");
    }
    if (flush == Flush::yes && ::fsync(out.get()) != 0) {
        throwErrno(errno, "flush the object to the drive");
    }
    if (out.close() != 0) {
        throwErrno(errno, "close the object");
    }
    return result;
}

} // namespace

} // namespace keldra::LocalFormat
