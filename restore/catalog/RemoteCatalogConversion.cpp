#include "restore/catalog/RemoteCatalogConversion.h"

#include "drive/format/UtcTimestamp.h"

namespace keldra::LocalCatalog {

namespace {

void convert(RemoteCatalog& remote, const std::string& path, const std::vector<Entry>& entries) {
    auto& converted = remote.byPath.try_emplace(remote.byPath.end(), path)->second;
    converted.reserve(entries.size());
    for (const auto& entry : entries) {
        KeldraFile file;
        file.id = FlexID(entry.objectID);
        file.sizeBytes = FlexInt(entry.meta.size);
        file.checksumSha256 = entry.meta.hmac;
        file.createdAt = LocalFormat::internetDateTime(entry.meta.created);
        converted.push_back(RemoteEntry{std::move(file), path});
        remote.allIDs.insert(entry.objectID);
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

RemoteCatalog toRemoteCatalog(Catalog&& catalog) {
    RemoteCatalog remote;
    std::size_t objects = 0;
    for (const auto& [path, entries] : catalog) {
        objects += entries.size();
    }
    remote.allIDs.reserve(objects);
    while (!catalog.empty()) {
        // Both maps are in path order: each path goes in at the end.
        const auto node = catalog.extract(catalog.begin());
        convert(remote, node.key(), node.mapped());
    }
    return remote;
}

} // namespace keldra::LocalCatalog
