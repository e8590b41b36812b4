#pragma once

#include "core/crypto/KeldraKey.h"
#include "core/seams/CancelToken.h"
#include "restore/catalog/ListingSteps.h"
#include "restore/catalog/RemoteCatalog.h"
#include "restore/model/RestoreSearchIndex.h"
#include "restore/tree/RestoreNode.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace keldra {

class KeldraAPI;
class Leftovers;
namespace LocalCatalog {
class ObjectReader;
}

// How far a listing has got, for a wait the user can see.
struct ListingProgress {
    enum class Stage {
        // Nothing counted yet.
        starting,
        // Objects of a drive read.
        readingDrive,
        // Records of the Keldra received.
        readingKeldra,
        // Sealed names of the Keldra's records opened.
        openingNames,
        // The list built from what was read: `files` of `total`, a share of the whole build (the catalog
        // converted, the tree and the search index) counted in files.
        building,
    };
    Stage stage = Stage::starting;
    std::int64_t files = 0;
    std::int64_t total = 0;

    bool operator==(const ListingProgress&) const = default;
};
// Told on the listing's thread, at least once a second (about four times) until the listing is built.
using ListingObserver = std::function<void(const ListingProgress&)>;

// One completed listing as the Restore screen shows it: the catalog, the tree built from it and the
// search index over its paths. Built whole off the GUI thread and published together, so the three always
// describe the same listing.
struct RestoreListing {
    std::shared_ptr<const RemoteCatalog> catalog;
    std::vector<RestoreNodePtr> tree;
    std::shared_ptr<const RestoreSearchIndex> search;

    // The tree and the index of a catalog, built side by side, each unit of work slowed by `pace` (when
    // given). Cancelled, they throw CancelledError, checked within each build, and what was built so far
    // goes to `leftovers` (when given) rather than being freed on the way out; so in the reads below.
    static RestoreListing build(RemoteCatalog catalog, const CancelToken& cancel = {},
                                const ListingObserver& observer = {}, const ListingPace* pace = nullptr,
                                Leftovers* leftovers = nullptr);
    static RestoreListing build(std::shared_ptr<const RemoteCatalog> catalog, const CancelToken& cancel = {},
                                const ListingObserver& observer = {}, const ListingPace* pace = nullptr,
                                Leftovers* leftovers = nullptr);

    // Every file record of a device folder in the Keldra, opened with the key. Throws the portal's errors,
    // and CancelledError when cancelled. Blocking: call it off the GUI thread.
    static RestoreListing ofKeldraFolder(KeldraAPI& api, const FlexID& folderID, const KeldraKey& key,
                                         const CancelToken& cancel = {}, const ListingObserver& observer = {},
                                         const ListingPace* pace = nullptr, Leftovers* leftovers = nullptr);
    // Every readable object of a device folder on a drive, each read by `reader` (LocalFormat's when none).
    // Fails only when cancelled (CancelledError). Blocking: off the GUI thread.
    static RestoreListing ofDriveFolder(const std::filesystem::path& deviceFolder, const KeldraKey& key,
                                        const CancelToken& cancel = {}, const ListingObserver& observer = {},
                                        const LocalCatalog::ObjectReader* reader = nullptr,
                                        const ListingPace* pace = nullptr, Leftovers* leftovers = nullptr);
};

} // namespace keldra
