/*
 * Builds a RemoteCatalog from listing records by opening each sealed name with the key into a
 * stored path, grouping records by path and sorting each path's versions newest first. A name is
 * "nonce.sealed", with both halves in base64. Any record that fails a step of openStoredPath goes
 * to unreadable instead. empty returns one shared catalog, and versionCount sums the lists.
 */
#include "restore/catalog/RemoteCatalog.h"

#include "core/codec/Base64.h"
#include "core/text/Utf8Text.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace keldra {
namespace {

// The stored path a sealed name opens to, or none when the record cannot be trusted.
std::optional<std::string> openStoredPath(const KeldraFile& file, const KeldraKey& key) {
    if (!file.encryptedName || file.encryptedName->empty()) {
        return std::nullopt;
    }
    const std::string& name = *file.encryptedName;
    const bool flaggedSealed = file.nameSealed && file.nameSealed->value;
    // A name is tried only when it is flagged sealed or when KeldraKey::isSealedName accepts it.
    if (!flaggedSealed && !KeldraKey::isSealedName(name)) {
        return std::nullopt;
    }
    const auto dot = name.find('.');
    if (dot == std::string::npos) {
        return std::nullopt;
    }
    const auto nonce = base64Decode(std::string_view(name).substr(0, dot));
    const auto sealed = base64Decode(std::string_view(name).substr(dot + 1));
    if (!nonce || !sealed) {
        return std::nullopt;
    }
    Bytes plain;
    try {
        // Any exception from open marks the record unreadable rather than failing the whole build.
        plain = key.open(*sealed, *nonce);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::string path = toString(plain);
    if (!isValidUtf8(path) || !isSafeKeldraPath(path)) {
        return std::nullopt;
    }
    return path;
}

} // namespace

RemoteCatalog RemoteCatalog::build(const std::vector<KeldraFile>& files, const KeldraKey& key,
                                   const CancelToken& cancel,
                                   const std::function<void(std::int64_t)>& onProgress) {
    RemoteCatalog catalog;
    catalog.allIDs.reserve(files.size());
    auto told = std::chrono::steady_clock::now();
    std::int64_t opened = 0;
    for (const auto& file : files) {
        // Checked every so many names: a name opens in about a microsecond.
        if (++opened % 1024 == 0) {
            throwIfCancelled(cancel);
            const auto now = std::chrono::steady_clock::now();
            if (onProgress && now - told >= std::chrono::milliseconds(250)) {
                told = now;
                onProgress(opened);
            }
        }
        // The id is kept before the name is tried, so unreadable records are in allIDs too.
        catalog.allIDs.insert(file.id.raw);
        if (auto path = openStoredPath(file, key)) {
            // operator[] makes a path's list only once its name has opened, which keeps every list
            // non-empty.
            auto& versions = catalog.byPath[*path];
            versions.push_back(RemoteEntry{file, std::move(*path)});
        } else {
            catalog.unreadable.push_back(file);
        }
    }
    for (auto& [path, versions] : catalog.byPath) {
        // stable_sort keeps listing order among versions that newerFirst ranks equal.
        std::stable_sort(versions.begin(), versions.end(), RemoteEntry::newerFirst);
    }
    return catalog;
}

const RemoteCatalog& RemoteCatalog::empty() {
    static const RemoteCatalog emptyCatalog;
    return emptyCatalog;
}

std::size_t RemoteCatalog::versionCount() const {
    std::size_t count = 0;
    for (const auto& [path, versions] : byPath) {
        count += versions.size();
    }
    return count;
}

} // namespace keldra
