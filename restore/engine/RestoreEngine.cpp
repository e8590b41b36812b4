/*
 * Turns a restore item into its decrypted content, either as bytes in memory or as a temp file
 * staged beside its target. Both paths start in requestBody, which gates large items on free
 * memory, checks cancellation, asks the API for a download link with retries, and requires a
 * storage link and a decodable IV. The body is then downloaded with its own retries, capped at
 * sealedSize, and opened with the key: whole in memory, or streamed through a
 * DecryptingFileWriter. The engine keeps only references to its collaborators, so they must
 * outlive it.
 */
#include "restore/engine/RestoreEngine.h"

#include "core/SaturatingMath.h"
#include "core/codec/Base64.h"
#include "core/crypto/BodyOpener.h"
#include "restore/engine/DecryptingFileWriter.h"
#include "service/api/KeldraAPI.h"
#include "service/api/KeldraAPIError.h"
#include "service/storage/StorageLink.h"
#include "service/storage/StorageTransport.h"

#include <algorithm>
#include <utility>

namespace keldra {

RestoreEngine::RestoreEngine(KeldraAPI& api, StorageTransport& storage, Sleeper& sleeper,
                             const MemoryInfo& memory)
    : api_(api), storage_(storage), sleeper_(sleeper), memory_(memory) {}

void RestoreEngine::checkMemory(const RestoreItem& item) const {
    // Smaller items skip the check. For example, a 100 MiB item needs 3 × 100 MiB plus 128 MiB of
    // headroom, 428 MiB in all, and is refused unless more than that is available.
    if (item.size < memoryGateSize) {
        return;
    }
    // A size so large that the estimate does not fit saturates, and so is always
    // refused.
    const std::uint64_t need =
        saturatingAdd(saturatingMul(3, static_cast<std::uint64_t>(item.size)), memoryHeadroom);
    if (need >= memory_.availableMemoryBytes()) {
        throw RestoreError(RestoreError::Kind::memory);
    }
}

RestoreEngine::BodyLink RestoreEngine::requestBody(const RestoreItem& item, const CancelToken& token) {
    checkMemory(item);
    throwIfCancelled(token);
    const DownloadURLResponse reply = withRetry(fetchAttempts, "Download link", {}, sleeper_, token,
                                                [&] { return api_.requestDownloadURL(item.fileID, token); });
    if (!isStorageLink(reply.downloadUrl)) {
        throw RestoreError(RestoreError::Kind::badLink);
    }
    // The IV in the link reply wins over the one listed with the item; a missing IV and one that
    // does not decode both throw noIV.
    const std::optional<std::string>& ivText = reply.encryptionIv ? reply.encryptionIv : item.iv;
    if (!ivText) {
        throw RestoreError(RestoreError::Kind::noIV);
    }
    std::optional<Bytes> iv = base64Decode(*ivText);
    if (!iv) {
        throw RestoreError(RestoreError::Kind::noIV);
    }
    return BodyLink{reply.downloadUrl, std::move(*iv)};
}

std::int64_t RestoreEngine::sealedSize(const RestoreItem& item) {
    // A negative listed size counts as zero, so the cap is never below the tag length.
    return saturatingAdd(std::max<std::int64_t>(item.size, 0),
                         static_cast<std::int64_t>(BodyOpener::tagLength));
}

Bytes RestoreEngine::fetchDecrypted(const RestoreItem& item, const KeldraKey& key, const CancelToken& token) {
    const BodyLink link = requestBody(item, token);
    Bytes body = withRetry(fetchAttempts, "Download", {}, sleeper_, token,
                           [&] { return storage_.download(link.url, sealedSize(item), token); });
    // Opened in its own buffer: a file in work costs its size in memory once, not twice.
    return key.openInPlace(std::move(body), link.iv);
}

StagedFile RestoreEngine::fetchStaged(const RestoreItem& item, const RestoreDestination& destination,
                                      const KeldraKey& key, const CancelToken& token,
                                      const std::function<void()>& answered) {
    const BodyLink link = requestBody(item, token);
    const std::filesystem::path target = destinationURL(item, destination);
    createTargetFolder(target, destination);
    // Shared by every attempt, so `answered` fires at most once, however many retries run.
    bool told = false;
    const std::function<void()> tell = [&] {
        if (!std::exchange(told, true) && answered) {
            answered();
        }
    };
    // Each attempt starts a fresh temp file; a failed one removes its own.
    return withRetry(fetchAttempts, "Download", {}, sleeper_, token, [&] {
        // Its destructor tells even when the attempt throws before any data arrives, so a caller
        // waiting on the first answer is never left waiting.
        struct TellAtEnd {
            const std::function<void()>& then;
            ~TellAtEnd() { then(); }
        } tellAtEnd{tell};
        DecryptingFileWriter writer(target, key, link.iv, item.size);
        storage_.download(
            link.url, sealedSize(item),
            [&](const std::uint8_t* data, std::size_t size) {
                tell();
                writer.write(data, size);
            },
            token);
        return writer.finish();
    });
}

Bytes RestoreEngine::download(const std::string& url, std::int64_t maxBytes, const CancelToken& token) {
    return storage_.download(url, maxBytes, token);
}

} // namespace keldra
