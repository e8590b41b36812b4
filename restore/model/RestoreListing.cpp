#include "restore/model/RestoreListing.h"

#include "drive/catalog/LocalCatalog.h"
#include "restore/catalog/RemoteCatalogConversion.h"
#include "service/api/KeldraAPI.h"

#include <exception>
#include <thread>

namespace keldra {

RestoreListing RestoreListing::build(RemoteCatalog catalog, const CancelToken& cancel) {
    return build(std::make_shared<const RemoteCatalog>(std::move(catalog)), cancel);
}

RestoreListing RestoreListing::build(std::shared_ptr<const RemoteCatalog> catalog,
                                     const CancelToken& cancel) {
    throwIfCancelled(cancel);
    RestoreListing listing;
    {
        // The two read the catalog only and share nothing else, so the index is built on a thread of its
        // own beside the tree; whatever either throws comes out here, after both have ended.
        std::exception_ptr indexFailure;
        std::jthread indexing([&listing, &catalog, &indexFailure] {
            try {
                listing.search = std::make_shared<const RestoreSearchIndex>(catalog);
            } catch (...) {
                indexFailure = std::current_exception();
            }
        });
        listing.tree = RestoreNode::buildSharedTree(catalog);
        indexing.join();
        if (indexFailure) {
            std::rethrow_exception(indexFailure);
        }
    }
    throwIfCancelled(cancel);
    listing.catalog = std::move(catalog);
    return listing;
}

RestoreListing RestoreListing::ofKeldraFolder(KeldraAPI& api, const FlexID& folderID, const KeldraKey& key,
                                              const CancelToken& cancel, const ListingObserver& observer) {
    const auto tell = [&observer](ListingProgress::Stage stage, std::int64_t files) {
        if (observer) {
            observer(ListingProgress{stage, files});
        }
    };
    const std::vector<KeldraFile> files =
        api.listAllFiles(folderID, std::nullopt, cancel, [&tell](std::size_t gathered) {
            tell(ListingProgress::Stage::readingKeldra, static_cast<std::int64_t>(gathered));
        });
    throwIfCancelled(cancel);
    tell(ListingProgress::Stage::openingNames, 0);
    RemoteCatalog catalog = RemoteCatalog::build(files, key, cancel, [&tell](std::int64_t opened) {
        tell(ListingProgress::Stage::openingNames, opened);
    });
    return build(std::move(catalog), cancel);
}

RestoreListing RestoreListing::ofDriveFolder(const std::filesystem::path& deviceFolder, const KeldraKey& key,
                                             const CancelToken& cancel, const ListingObserver& observer,
                                             const LocalCatalog::ObjectReader* reader) {
    LocalCatalog::LoadOptions options;
    options.cancel = cancel;
    options.reader = reader;
    if (observer) {
        options.onProgress = [&observer](std::int64_t read) {
            observer(ListingProgress{ListingProgress::Stage::readingDrive, read});
        };
    }
    return build(LocalCatalog::toRemoteCatalog(LocalCatalog::load(deviceFolder, key, options)), cancel);
}

} // namespace keldra
