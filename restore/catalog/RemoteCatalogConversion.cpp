#include "restore/catalog/RemoteCatalogConversion.h"

#include "core/memory/Leftovers.h"
#include "drive/format/UtcTimestamp.h"

#include <type_traits>

namespace keldra::LocalCatalog {

namespace {

// Entries is `const std::vector<Entry>&` to copy the drive's entries, `std::vector<Entry>&` to take their
// texts over.
template <class Entries> void convert(RemoteCatalog& remote, std::string path, Entries&& entries) {
    constexpr bool take = !std::is_const_v<std::remove_reference_t<Entries>>;
    const auto placed = remote.byPath.try_emplace(remote.byPath.end(), std::move(path));
    const std::string& storedPath = placed->first;
    auto& converted = placed->second;
    converted.reserve(entries.size());
    for (auto& entry : entries) {
        remote.allIDs.insert(entry.objectID);
        KeldraFile file;
        file.sizeBytes = FlexInt(entry.meta.size);
        file.createdAt = LocalFormat::internetDateTime(entry.meta.created);
        if constexpr (take) {
            file.id = FlexID(std::move(entry.objectID));
            file.checksumSha256 = std::move(entry.meta.hmac);
        } else {
            file.id = FlexID(entry.objectID);
            file.checksumSha256 = entry.meta.hmac;
        }
        converted.push_back(RemoteEntry{std::move(file), storedPath});
    }
}

} // namespace

RemoteCatalog toRemoteCatalog(const Catalog& catalog) {
    RemoteCatalog remote;
    for (const auto& [path, entries] : catalog) {
        convert(remote, path, entries);
    }
    return remote;
}

RemoteCatalog toRemoteCatalog(Catalog&& catalog, ListingSteps* steps) {
    RemoteCatalog remote;
    std::size_t objects = 0;
    for (const auto& [path, entries] : catalog) {
        objects += entries.size();
    }
    remote.allIDs.reserve(objects);
    try {
        while (!catalog.empty()) {
            // Both maps are in path order: each path goes in at the end.
            auto node = catalog.extract(catalog.begin());
            convert(remote, std::move(node.key()), node.mapped());
            if (steps) {
                steps->done();
            }
        }
    } catch (const CancelledError&) {
        // Both halves are left whole rather than freed here, a path at a time.
        leaveTo(steps ? steps->leftovers() : nullptr, std::move(catalog));
        leaveTo(steps ? steps->leftovers() : nullptr, std::move(remote));
        throw;
    }
    return remote;
}

} // namespace keldra::LocalCatalog
