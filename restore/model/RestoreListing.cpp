#include "restore/model/RestoreListing.h"

#include "core/memory/Leftovers.h"
#include "drive/catalog/LocalCatalog.h"
#include "restore/catalog/RemoteCatalogConversion.h"
#include "service/api/KeldraAPI.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace keldra {

namespace {

constexpr auto tellEvery = std::chrono::milliseconds(250);

// Runs each job on a thread of its own and, until all have ended, calls `tell` four times a second on this
// thread; then throws what the first failing job threw.
void runTelling(const std::vector<std::function<void()>>& jobs, const std::function<void()>& tell) {
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t running = jobs.size();
    std::vector<std::exception_ptr> failures(jobs.size());
    {
        std::vector<std::jthread> threads;
        threads.reserve(jobs.size());
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            threads.emplace_back([&, i] {
                try {
                    jobs[i]();
                } catch (...) {
                    failures[i] = std::current_exception();
                }
                const std::lock_guard lock(mutex);
                --running;
                ended.notify_all();
            });
        }
        std::unique_lock lock(mutex);
        while (!ended.wait_for(lock, tellEvery, [&] { return running == 0; })) {
            lock.unlock();
            tell();
            lock.lock();
        }
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

// How far the passes of one build have got, told as a share of the files.
class BuildTeller {
public:
    BuildTeller(std::int64_t files, int passes, const ListingObserver& observer)
        : files_(files), passes_(passes), observer_(observer) {}

    void tell(std::int64_t units) const {
        if (observer_ && files_ > 0) {
            const std::int64_t done = std::min(files_, units / passes_);
            observer_(ListingProgress{ListingProgress::Stage::building, done, files_});
        }
    }

private:
    std::int64_t files_;
    std::int64_t passes_;
    const ListingObserver& observer_;
};

// The tree and the index of `catalog`, side by side; `before` is the count of units done before them, of
// `passes` in all (the tree's two and the index's two among them).
RestoreListing buildTold(std::shared_ptr<const RemoteCatalog> catalog, const CancelToken& cancel,
                         const ListingPace* pace, Leftovers* leftovers, const BuildTeller& teller,
                         std::int64_t before) {
    throwIfCancelled(cancel);
    RestoreListing listing;
    ListingSteps tree(cancel, pace, leftovers);
    ListingSteps index(cancel, pace, leftovers);
    const auto tell = [&] {
        teller.tell(before + tree.count() + index.count());
    };
    if (catalog->byPath.empty()) {
        // Nothing to wait for: no threads.
        listing.tree = RestoreNode::buildSharedTree(catalog);
        listing.search = std::make_shared<const RestoreSearchIndex>(catalog);
        listing.catalog = std::move(catalog);
        return listing;
    }
    tell();
    try {
        // The two read the catalog only and share nothing else.
        runTelling({[&] { listing.tree = RestoreNode::buildSharedTree(catalog, &tree); },
                    [&] {
                        listing.search = std::make_shared<const RestoreSearchIndex>(catalog, &index);
                    }},
                   tell);
        throwIfCancelled(cancel);
    } catch (const CancelledError&) {
        // The catalog and whichever of the two was built are left whole rather than freed here.
        leaveTo(leftovers, std::move(catalog));
        leaveTo(leftovers, std::move(listing));
        throw;
    }
    listing.catalog = std::move(catalog);
    return listing;
}

// A catalog's tree and index are built in four passes over its files: the tree's placing and sorting, the
// index's keying and folding.
constexpr int buildPasses = 4;

} // namespace

RestoreListing RestoreListing::build(RemoteCatalog catalog, const CancelToken& cancel,
                                     const ListingObserver& observer, const ListingPace* pace,
                                     Leftovers* leftovers) {
    return build(std::make_shared<const RemoteCatalog>(std::move(catalog)), cancel, observer, pace,
                 leftovers);
}

RestoreListing RestoreListing::build(std::shared_ptr<const RemoteCatalog> catalog, const CancelToken& cancel,
                                     const ListingObserver& observer, const ListingPace* pace,
                                     Leftovers* leftovers) {
    const BuildTeller teller(static_cast<std::int64_t>(catalog->byPath.size()), buildPasses, observer);
    return buildTold(std::move(catalog), cancel, pace, leftovers, teller, 0);
}

RestoreListing RestoreListing::ofKeldraFolder(KeldraAPI& api, const FlexID& folderID, const KeldraKey& key,
                                              const CancelToken& cancel, const ListingObserver& observer,
                                              const ListingPace* pace, Leftovers* leftovers) {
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
    return build(std::move(catalog), cancel, observer, pace, leftovers);
}

RestoreListing RestoreListing::ofDriveFolder(const std::filesystem::path& deviceFolder, const KeldraKey& key,
                                             const CancelToken& cancel, const ListingObserver& observer,
                                             const LocalCatalog::ObjectReader* reader,
                                             const ListingPace* pace, Leftovers* leftovers) {
    LocalCatalog::LoadOptions options;
    options.cancel = cancel;
    options.reader = reader;
    options.leftovers = leftovers;
    // The objects read are grouped by path, then the drive's catalog is converted: two more passes over its
    // files before the tree and the index. The grouping is told over the objects found, which are the
    // files unless some are older versions.
    constexpr int passes = buildPasses + 2;
    if (observer) {
        options.onProgress = [&observer](std::int64_t read) {
            observer(ListingProgress{ListingProgress::Stage::readingDrive, read});
        };
        options.onGrouping = [&observer](std::int64_t placed, std::int64_t found) {
            BuildTeller(found, passes, observer).tell(placed);
        };
    }
    if (pace) {
        options.groupingStep = [pace] {
            pace->step();
        };
    }
    LocalCatalog::Catalog read = LocalCatalog::load(deviceFolder, key, options);
    throwIfCancelled(cancel);
    const auto files = static_cast<std::int64_t>(read.size());
    const BuildTeller teller(files, passes, observer);
    ListingSteps converting(cancel, pace, leftovers);
    const auto tell = [&] {
        teller.tell(files + converting.count());
    };
    tell();
    RemoteCatalog converted;
    runTelling({[&] {
                   converted = LocalCatalog::toRemoteCatalog(std::move(read), &converting);
               }},
               tell);
    return buildTold(std::make_shared<const RemoteCatalog>(std::move(converted)), cancel, pace, leftovers,
                     teller, files + converting.count());
}

} // namespace keldra
