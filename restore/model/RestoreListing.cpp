#include "restore/model/RestoreListing.h"

#include "drive/catalog/LocalCatalog.h"
#include "restore/catalog/RemoteCatalogConversion.h"
#include "service/api/KeldraAPI.h"

namespace keldra {

RestoreListing RestoreListing::build(RemoteCatalog catalog, const CancelToken& cancel) {
    return build(std::make_shared<const RemoteCatalog>(std::move(catalog)), cancel);
}

RestoreListing RestoreListing::build(std::shared_ptr<const RemoteCatalog> catalog,
                                     const CancelToken& cancel) {
    throwIfCancelled(cancel);
    RestoreListing listing;
    listing.tree = RestoreNode::buildTree(catalog->byPath);
    throwIfCancelled(cancel);
    listing.search = std::make_shared<const RestoreSearchIndex>(catalog);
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
