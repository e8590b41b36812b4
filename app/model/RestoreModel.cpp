#include "app/model/RestoreModel.h"

#include "app/async/ChooseFolder.h"
#include "app/async/Workers.h"
#include "core/events/NumberFormat.h"
#include "core/memory/Leftovers.h"
#include "core/platform/FileRevealer.h"
#include "drive/format/DriveLayout.h"
#include "drive/run/DriveErrors.h"
#include "restore/engine/HeldDeviceFolder.h"
#include "restore/engine/RestoreEngine.h"
#include "restore/engine/WithRetry.h"
#include "restore/model/DriveListingMark.h"
#include "restore/model/RestoreDeletion.h"
#include "restore/model/RestoreItems.h"
#include "restore/model/RestoreSources.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPromise>
#include <algorithm>
#include <utility>
#include <variant>

namespace keldra {
namespace {

// Stores `value` and tells observers only when it differs from the stored one under `equal`.
template <class T, class Equal>
void assign(RestoreModel* model, T& field, T value, void (RestoreModel::*changed)(), Equal equal) {
    if (equal(field, value)) {
        field = std::move(value);
        return;
    }
    field = std::move(value);
    emit(model->*changed)();
}

template <class T> void assign(RestoreModel* model, T& field, T value, void (RestoreModel::*changed)()) {
    assign(model, field, std::move(value), changed, [](const T& a, const T& b) { return a == b; });
}

bool sameNode(const RestoreNodePtr& a, const RestoreNodePtr& b) {
    return (!a && !b) || (a && b && a->id == b->id);
}

std::shared_ptr<const RemoteCatalog> emptyCatalog() {
    return std::shared_ptr<const RemoteCatalog>(std::shared_ptr<const RemoteCatalog>(),
                                                &RemoteCatalog::empty());
}

SystemTime nowFrom(const RestoreContext& context) {
    return context.clock ? context.clock->now() : SystemClock().now();
}

constexpr const char* driveNotConnected = "That drive isn't connected.";
// A delete refused because the place picked is not the one listed: nothing was tried.
constexpr std::string_view listChangedBeforeDelete =
    "The list changed, so nothing was deleted. Look at it again, then delete.";

// A drive's listing, as read from the device folder held while it was read.
struct DriveListing {
    // None when the kept listing stands (nothing on the drive changed since it was read).
    std::optional<RestoreListing> listing;
    std::filesystem::path deviceFolder;
    // What the drive's file system said of itself (fileSystemIDOf).
    std::string fileSystem;
    // Taken before the read: what the listing read can be kept under.
    std::optional<DriveListingMark> mark;
};

// Hands a call to the GUI thread without waiting; safe from any thread.
template <class Call> void postToGuiThread(Call call) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

} // namespace

// One read of a drive source's listing, shared by the loads that wait for it and the task that runs it.
// GUI thread only, but for `cancel`.
struct RestoreModel::DriveRead {
    DriveRead(Source read, KeldraKey with, CancelSource stop)
        : source(std::move(read)), key(std::move(with)), cancel(std::move(stop)) {}

    Source source;
    KeldraKey key;
    // Stops the read: another drive's read, a read anew after a delete, the model's end.
    CancelSource cancel;
    // How far it has got, as last told.
    ListingProgress progress;
    // The drive's list kept before, shown again when the read finds its mark unchanged.
    std::optional<KeptDriveListing> kept;
    // The loads waiting for it, woken when it ends (or by a newer load).
    std::vector<std::weak_ptr<QPromise<void>>> waiters;
    bool hasEnded = false;
    // It ended by its stop, with nothing to show.
    bool stopped = false;
    // A backup ended while it read: what it shows may be older than the drive.
    bool outdated = false;
    // The last load that waited for it, and what it read (none: the drive was not there), kept for that load
    // when it was still the model's latest as the read ended.
    std::uint64_t waitingLoad = 0;
    std::optional<DriveListing> outcome;
};

RestoreModel::RestoreModel(Workers& workers, FolderChooser& folderChooser, FileRevealer& fileRevealer,
                           QObject* parent)
    : QObject(parent), workers_(workers), folderChooser_(folderChooser), fileRevealer_(fileRevealer),
      catalog_(emptyCatalog()), jobs_(workers.cancelSource()), leftovers_(std::make_shared<Leftovers>()) {}

RestoreModel::~RestoreModel() {
    jobs_.request_stop();
    loadCancel_.request_stop();
    if (driveRead_) {
        driveRead_->cancel.request_stop();
    }
    wakeWaitingLoad();
}

void RestoreModel::wakeWaitingLoad() {
    if (loadWake_) {
        loadWake_->finish();
        loadWake_.reset();
    }
}

void RestoreModel::setSourceOptions(std::vector<SourceOption> value) {
    assign(this, sourceOptions_, std::move(value), &RestoreModel::sourceOptionsChanged);
}
void RestoreModel::setSource(std::optional<Source> value) {
    if (value != source_) {
        // The last restore's result speaks of a file of the other place.
        setSummary(std::nullopt);
    }
    // Dropped before the new name is announced, so no observer sees the old list under it.
    if (listedSource_ && value != listedSource_) {
        dropListing();
    }
    assign(this, source_, std::move(value), &RestoreModel::sourceChanged);
}
void RestoreModel::setDriveDeviceDir(std::optional<Path> value) {
    assign(this, driveDeviceDir_, std::move(value), &RestoreModel::driveDeviceDirChanged);
}
void RestoreModel::setCatalog(std::shared_ptr<const RemoteCatalog> value) {
    // A catalog has no equality: every assignment is news.
    catalog_ = value ? std::move(value) : emptyCatalog();
    emit catalogChanged();
}
void RestoreModel::setTree(std::vector<RestoreNodePtr> value) {
    assign(this, tree_, std::move(value), &RestoreModel::treeChanged,
           [](const std::vector<RestoreNodePtr>& a, const std::vector<RestoreNodePtr>& b) {
               return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameNode);
           });
}
void RestoreModel::setIsLoading(bool value) {
    assign(this, isLoading_, value, &RestoreModel::isLoadingChanged);
}
void RestoreModel::setLoadProgress(ListingProgress value) {
    assign(this, loadProgress_, value, &RestoreModel::loadProgressChanged);
}
void RestoreModel::setLoadError(std::optional<std::string> value) {
    assign(this, loadError_, std::move(value), &RestoreModel::loadErrorChanged);
}
void RestoreModel::setLoadedAt(std::optional<SystemTime> value) {
    assign(this, loadedAt_, value, &RestoreModel::loadedAtChanged);
}
void RestoreModel::setSelection(RestoreNodePtr value) {
    // The last restore's result belongs to the selection it was made for.
    if (summary_ && !isRestoring_ && (!value || value->id != summaryFor_)) {
        setSummary(std::nullopt);
    }
    assign(this, selection_, std::move(value), &RestoreModel::selectionChanged, sameNode);
}
void RestoreModel::setSelectedVersionID(std::optional<FlexID> value) {
    assign(this, selectedVersionID_, std::move(value), &RestoreModel::selectedVersionIDChanged);
}
void RestoreModel::setQuery(std::string value) {
    assign(this, query_, std::move(value), &RestoreModel::queryChanged);
}
void RestoreModel::setDestinationIsOriginal(bool value) {
    assign(this, destinationIsOriginal_, value, &RestoreModel::destinationIsOriginalChanged);
}
void RestoreModel::setDestinationFolder(std::optional<Path> value) {
    assign(this, destinationFolder_, std::move(value), &RestoreModel::destinationFolderChanged);
}
void RestoreModel::setConflictPolicy(ConflictPolicy value) {
    assign(this, conflictPolicy_, value, &RestoreModel::conflictPolicyChanged);
}
void RestoreModel::setIsRestoring(bool value) {
    assign(this, isRestoring_, value, &RestoreModel::isRestoringChanged);
}
void RestoreModel::setProgress(RestoreProgress value) {
    assign(this, progress_, std::move(value), &RestoreModel::progressChanged);
}
void RestoreModel::setSummary(std::optional<RestoreSummary> value) {
    assign(this, summary_, std::move(value), &RestoreModel::summaryChanged);
}
void RestoreModel::setRestoreTask(std::shared_ptr<RestoreTask> value) {
    assign(this, restoreTask_, std::move(value), &RestoreModel::restoreTaskChanged);
}
void RestoreModel::setIsDeleting(bool value) {
    assign(this, isDeleting_, value, &RestoreModel::isDeletingChanged);
}

void RestoreModel::backupEnded() {
    outdated_ = true;
    if (driveRead_ && !driveRead_->hasEnded) {
        driveRead_->outdated = true;
    }
    emit listingOutdated();
}

QCoro::Task<> RestoreModel::load(RestoreContext context, bool force) {
    return startLoad(std::move(context), force, false);
}

QCoro::Task<> RestoreModel::startLoad(RestoreContext context, bool force, bool again) {
    if (!context.key) {
        co_return;
    }
    if (!force && loadedAt_ && source_ && !outdated_) {
        co_return;
    }
    // A refresh while the same source is being read would read it all a second time beside the first.
    if (isLoading_ && !again && loading_ == source_) {
        co_return;
    }
    // This load reads what the ended backups left.
    outdated_ = false;
    const std::uint64_t number = ++loadNumber_;
    // A load waiting for a drive's read is overtaken: it goes on (and ends) now, not when the read does.
    wakeWaitingLoad();
    const QPointer<RestoreModel> self(this);
    const auto current = [&self, number] {
        return self && self->loadNumber_ == number;
    };
    // The load this one supersedes stops reading.
    loadCancel_.request_stop();
    loadCancel_ = workers_.cancelSource();
    loading_ = source_;
    setIsLoading(true);
    setLoadError(std::nullopt);
    const KeldraKey key = *context.key;
    // Going back to a drive whose read went on meanwhile counts on from where it has got.
    setLoadProgress(again ? ListingProgress{} : progressOfDriveRead(source_, key));

    const CancelToken cancel = loadCancel_.get_token();
    // How far the reading has got, posted to this thread for this load only.
    const ListingObserver observer = [self, number](const ListingProgress& progress) {
        postToGuiThread([self, number, progress] {
            if (self && self->loadNumber_ == number && self->isLoading_) {
                self->setLoadProgress(progress);
            }
        });
    };
    // Jobs and tasks are named before they are awaited: g++ 12 can destroy temporaries of a co_await
    // expression twice.
    auto gather = [api = context.api, destinations = context.destinations, volumes = context.volumes,
                   cancel] {
        return gatherRestoreSources(api.get(), destinations, volumes, cancel);
    };
    auto gathering = onWorker(workers_, WorkGuard::forOwner(this), std::move(gather));
    GatheredSources found = co_await std::move(gathering);
    if (!current()) {
        co_return;
    }
    setSourceOptions(found.options);

    const auto offered = [&found](const Source& candidate) {
        return std::any_of(found.options.begin(), found.options.end(),
                           [&candidate](const SourceOption& option) { return option.id == candidate; });
    };
    std::optional<Source> chosen;
    if (source_ && offered(*source_)) {
        chosen = source_;
    } else if (context.deviceFolderID && offered(Source::keldra(FlexID(*context.deviceFolderID)))) {
        chosen = Source::keldra(FlexID(*context.deviceFolderID));
    } else if (!found.options.empty()) {
        chosen = found.options.front().id;
    }
    setSource(chosen);
    loading_ = chosen;
    if (!chosen || !chosen->isDrive()) {
        setLoadProgress({});
    }

    if (!chosen) {
        if (found.keldraError) {
            setLoadError(found.keldraError);
        }
        completeListing(RestoreListing::build(emptyCatalog()), std::nullopt, std::nullopt, nowFrom(context));
    } else if (chosen->isDrive()) {
        const auto root = found.driveRoots.find(chosen->destinationID());
        const std::optional<DriveDevicePlace> place = drivePlaceOf(context, *chosen, std::nullopt);
        if (root == found.driveRoots.end() || !place || !context.volumes) {
            setLoadError(std::string(driveNotConnected));
        } else {
            // Woken when the read ends, or when a newer load overtakes this one.
            const auto wake = std::make_shared<QPromise<void>>();
            wake->start();
            loadWake_ = wake;
            const std::shared_ptr<DriveRead> read =
                driveReadFor(context, *chosen, *place, key, force, again, number, wake);
            setLoadProgress(read->progress);
            QFuture<void> woken = wake->future();
            co_await woken;
            std::optional<DriveListing> outcome;
            if (read->waitingLoad == number) {
                outcome = std::exchange(read->outcome, std::nullopt);
            }
            if (!self) {
                throw StaleWork{};
            }
            if (!current()) {
                co_return;
            }
            if (read->stopped) {
                // Still the current load: the model's work is ending (quit); nothing to show.
            } else if (!outcome) {
                setLoadError(std::string(driveNotConnected));
            } else {
                completeListing(std::move(*outcome->listing), chosen, std::move(outcome->deviceFolder),
                                nowFrom(context));
                driveFileSystem_ = std::move(outcome->fileSystem);
                // Read from before a backup's end: the next load reads it again.
                outdated_ = outdated_ || read->outdated;
            }
        }
    } else {
        std::optional<RestoreListing> listing;
        std::optional<std::string> failure;
        auto list = [api = context.api, folder = chosen->folderID(), key, cancel, observer,
                     pace = context.listingPace, leftovers = leftovers_] {
            return RestoreListing::ofKeldraFolder(*api, folder, key, cancel, observer, pace, leftovers.get());
        };
        auto pending = onWorker(workers_, WorkGuard::forOwner(this), std::move(list));
        try {
            listing = co_await std::move(pending);
        } catch (const StaleWork&) {
            throw;
        } catch (const CancelledError&) {
        } catch (const std::exception& error) {
            failure = errorText(error);
        }
        if (!current()) {
            co_return;
        }
        if (failure && !cancel.stop_requested()) {
            setLoadError(std::move(failure));
        } else if (listing) {
            completeListing(std::move(*listing), chosen, std::nullopt, nowFrom(context));
        }
    }
    loading_.reset();
    setLoadProgress({});
    setIsLoading(false);
}

std::shared_ptr<RestoreModel::DriveRead>
RestoreModel::driveReadFor(const RestoreContext& context, const Source& source, const DriveDevicePlace& place,
                           const KeldraKey& key, bool force, bool again, std::uint64_t load,
                           const std::shared_ptr<QPromise<void>>& wake) {
    const auto waitFor = [load, &wake](DriveRead& read) {
        read.waiters.push_back(wake);
        read.waitingLoad = load;
    };
    if (!again && driveRead_ && !driveRead_->hasEnded && driveRead_->source == source &&
        driveRead_->key == key) {
        waitFor(*driveRead_);
        return driveRead_;
    }
    // One drive is read at a time: a read of another drive, or one before a delete, stops where it is.
    if (driveRead_) {
        driveRead_->cancel.request_stop();
    }
    driveRead_ = std::make_shared<DriveRead>(source, key, workers_.cancelSource());
    // The drive's list read before stands while nothing of its objects changed since (not for a refresh,
    // which reads anew).
    if (!force && keptDrive_ && keptDrive_->source == source && keptDrive_->key == key) {
        driveRead_->kept = keptDrive_;
    }
    // The load waits before the read starts: a quick read (a kept list that stands) can end before its task
    // first suspends, and a load that began waiting after that end would wait for ever.
    waitFor(*driveRead_);
    detachTask(runDriveRead(driveRead_, place, context));
    return driveRead_;
}

QCoro::Task<> RestoreModel::runDriveRead(std::shared_ptr<DriveRead> read, DriveDevicePlace place,
                                         RestoreContext context) {
    // However the read ends (the model's end included), the loads waiting for it go on.
    struct EndAtExit {
        DriveRead& read;
        ~EndAtExit() {
            read.hasEnded = true;
            for (const std::weak_ptr<QPromise<void>>& waiter : read.waiters) {
                if (const std::shared_ptr<QPromise<void>> wake = waiter.lock()) {
                    wake->finish();
                }
            }
        }
    } endAtExit{*read};
    const QPointer<RestoreModel> self(this);
    const std::weak_ptr<DriveRead> weak = read;
    const ListingObserver observer = [self, weak](const ListingProgress& progress) {
        postToGuiThread([self, weak, progress] {
            const std::shared_ptr<DriveRead> told = weak.lock();
            if (self && told) {
                self->driveReadProgressed(*told, progress);
            }
        });
    };
    std::optional<DriveListingMark> keptMark;
    std::optional<std::string> keptFileSystem;
    if (read->kept) {
        keptMark = read->kept->mark;
        keptFileSystem = read->kept->fileSystem;
    }
    // Listed from the drive held as the list is read, so what a delete or a restore later takes is checked
    // against the file system the list came from.
    auto job = [place = std::move(place), volumes = context.volumes, key = read->key,
                cancel = read->cancel.get_token(), observer, reader = context.driveCatalogReader,
                pace = context.listingPace, leftovers = leftovers_, keptMark,
                keptFileSystem]() -> std::optional<DriveListing> {
        const HeldDeviceFolder::Taken taken = HeldDeviceFolder::take(place, *volumes);
        if (!taken.held) {
            return std::nullopt;
        }
        std::optional<DriveListingMark> mark = driveListingMark(taken.held->fd());
        if (mark && keptMark && *mark == *keptMark && keptFileSystem == taken.held->fileSystemID()) {
            return DriveListing{std::nullopt, taken.held->path(), taken.held->fileSystemID(), mark};
        }
        RestoreListing listing = RestoreListing::ofDriveFolder(taken.held->reach(), key, cancel, observer,
                                                               reader, pace, leftovers.get());
        if (!taken.held->isThere()) {
            return std::nullopt;
        }
        return DriveListing{std::move(listing), taken.held->path(), taken.held->fileSystemID(),
                            std::move(mark)};
    };
    auto reading = onWorker(workers_, WorkGuard::forOwner(this), std::move(job));
    std::optional<DriveListing> listing;
    try {
        listing = co_await std::move(reading);
    } catch (const CancelledError&) {
        read->stopped = true;
        co_return;
    }
    if (listing && !listing->listing) {
        listing->listing = std::move(read->kept->listing);
    } else if (listing && driveRead_ == read) {
        // What was read anew is the drive list kept from now on, when its mark can tell later whether it
        // still stands.
        keptDrive_.reset();
        if (listing->mark) {
            keptDrive_.emplace(KeptDriveListing{read->source, read->key, *listing->listing, *listing->mark,
                                                listing->fileSystem});
        }
    }
    read->kept.reset();
    // Kept only for a load still waiting for it; otherwise what was read goes (a kept list stays kept).
    if (read->waitingLoad == loadNumber_) {
        read->outcome = std::move(listing);
    }
}

void RestoreModel::driveReadProgressed(DriveRead& read, const ListingProgress& progress) {
    if (read.hasEnded) {
        return;
    }
    read.progress = progress;
    if (isLoading_ && driveRead_.get() == &read && loading_ == read.source) {
        setLoadProgress(progress);
    }
}

ListingProgress RestoreModel::progressOfDriveRead(const std::optional<Source>& source,
                                                  const KeldraKey& key) const {
    if (source && driveRead_ && !driveRead_->hasEnded && driveRead_->source == *source &&
        driveRead_->key == key) {
        return driveRead_->progress;
    }
    return {};
}

std::optional<DriveDevicePlace> RestoreModel::drivePlaceOf(const RestoreContext& context,
                                                           const Source& source,
                                                           std::optional<std::string> fileSystem) {
    if (!source.isDrive()) {
        return std::nullopt;
    }
    const auto destination = std::find_if(
        context.destinations.begin(), context.destinations.end(),
        [&source](const LocalDestination& candidate) { return candidate.id == source.destinationID(); });
    if (destination == context.destinations.end()) {
        return std::nullopt;
    }
    return DriveDevicePlace{*destination, source.device(), std::move(fileSystem)};
}

std::optional<DriveDevicePlace> RestoreModel::listedDrivePlace(const RestoreContext& context) const {
    if (!listedSource_ || !driveDeviceDir_) {
        return std::nullopt;
    }
    return drivePlaceOf(context, *listedSource_, driveFileSystem_);
}

void RestoreModel::dropListing() {
    listedSource_.reset();
    driveFileSystem_.reset();
    search_.reset();
    setDriveDeviceDir(std::nullopt);
    setCatalog(emptyCatalog());
    setTree({});
    if (selection_) {
        setSelection(nullptr);
    }
    setSelectedVersionID(std::nullopt);
    setLoadedAt(std::nullopt);
}

RestoreListing RestoreModel::releaseListing() {
    if (keptDrive_) {
        leftovers_->take(std::move(keptDrive_->listing));
        keptDrive_.reset();
    }
    if (driveRead_) {
        if (driveRead_->kept) {
            leftovers_->take(std::move(driveRead_->kept->listing));
            driveRead_->kept.reset();
        }
        if (driveRead_->outcome && driveRead_->outcome->listing) {
            leftovers_->take(std::move(*driveRead_->outcome->listing));
            driveRead_->outcome.reset();
        }
    }
    RestoreListing listing{std::exchange(catalog_, emptyCatalog()), std::exchange(tree_, {}),
                           std::exchange(search_, {})};
    // The search result and the selection point into it.
    filtered_.clear();
    filteredIndex_.reset();
    selection_.reset();
    return listing;
}

void RestoreModel::completeListing(RestoreListing listing, std::optional<Source> listed,
                                   std::optional<Path> deviceDir, SystemTime now) {
    setDriveDeviceDir(std::move(deviceDir));
    listedSource_ = std::move(listed);
    driveFileSystem_.reset();
    search_ = std::move(listing.search);
    setCatalog(std::move(listing.catalog));
    setTree(std::move(listing.tree));
    if (selection_) {
        setSelection(nullptr);
    }
    setSelectedVersionID(std::nullopt);
    setLoadedAt(now);
    emit listingCompleted();
}

const std::vector<RestoreNodePtr>& RestoreModel::filteredTree() const {
    if (filteredIndex_ != search_ || filteredQuery_ != query_) {
        filtered_ = search_ ? search_->search(query_) : std::vector<RestoreNodePtr>{};
        filteredIndex_ = search_;
        filteredQuery_ = query_;
    }
    return filtered_;
}

std::vector<RestoreItem> RestoreModel::makeItems(const RestoreNode& node) const {
    return makeRestoreItems(node, selectedVersionID_);
}

QCoro::Task<> RestoreModel::chooseFolder() {
    auto asking = keldra::chooseFolder(folderChooser_, "Choose where to put the restored files.",
                                       "Restore here", WorkGuard::forOwner(this));
    const std::optional<Path> chosen = co_await std::move(asking);
    if (!chosen) {
        co_return;
    }
    setDestinationFolder(*chosen);
    setDestinationIsOriginal(false);
}

QCoro::Task<> RestoreModel::startRestore(RestoreContext context) {
    // Without a listing on screen (another place was chosen and is not listed yet), a selection can only
    // be a leftover of the list that went: nothing is restored from either place.
    if (!context.key || !context.engine || !selection_ || isRestoring_ || !listedSource_) {
        co_return;
    }
    RestorePlan plan{.items = makeItems(*selection_),
                     .source = RestoreSourceKind::keldra(),
                     .destination = RestoreDestination::original(),
                     .policy = conflictPolicy_,
                     .key = *context.key};
    if (plan.items.empty()) {
        co_return;
    }
    // The source of the listing the items came from, taken with them.
    std::optional<RestoreSourceKind> sourceKind = RestoreSourceKind::keldra();
    if (listedSource_ && listedSource_->isDrive()) {
        // Read from the drive the list came from, held as a drive run holds it.
        plan.drivePlace = listedDrivePlace(context);
        plan.volumes = context.volumes;
        sourceKind = plan.drivePlace && plan.volumes
                         ? std::optional(RestoreSourceKind::drive(*driveDeviceDir_))
                         : std::nullopt;
    }
    if (!destinationIsOriginal_) {
        if (!destinationFolder_) {
            auto choosing = chooseFolder();
            co_await std::move(choosing);
            if (isRestoring_ || !destinationFolder_) {
                co_return;
            }
        }
        plan.destination = RestoreDestination::folder(*destinationFolder_);
    }

    setIsRestoring(true);
    setSummary(std::nullopt);
    summaryFor_ = selection_->id;
    RestoreProgress start;
    start.total = static_cast<int>(plan.items.size());
    for (const RestoreItem& item : plan.items) {
        start.addBytesTotal(item.size);
    }
    setProgress(start);
    plan.policy = conflictPolicy_;
    if (!sourceKind) {
        setIsRestoring(false);
        co_return;
    }
    plan.source = *sourceKind;

    auto task = std::make_shared<RestoreTask>(workers_.cancelSource());
    setRestoreTask(task);
    // Runs on its own; the screen follows it through the properties.
    detachTask(runRestore(context.engine, std::move(plan), std::move(task)));
}

QCoro::Task<> RestoreModel::runRestore(std::shared_ptr<RestoreEngine> engine, RestorePlan plan,
                                       std::shared_ptr<RestoreTask> task) {
    const QPointer<RestoreModel> self(this);
    FileRevealer* const revealer = &fileRevealer_;
    // The run finishes, and its last file is revealed, even when the model is replaced meanwhile.
    auto run = [engine, plan = std::move(plan), token = task->token(), self] {
        return runRestorePlan(*engine, plan, token, [self](const RestoreProgress& value) {
            postToGuiThread([self, value] {
                if (self) {
                    self->setProgress(value);
                }
            });
        });
    };
    auto running = onWorker(workers_, WorkGuard::forOwner(QCoreApplication::instance()), std::move(run));
    const RestoreSummary summary = co_await std::move(running);
    if (self) {
        self->setSummary(summary);
    }
    if (self) {
        self->setIsRestoring(false);
    }
    if (summary.restored >= 1 && summary.lastWritten) {
        revealer->reveal(*summary.lastWritten);
    }
}

QCoro::Task<std::optional<std::string>> RestoreModel::deleteSelected(RestoreContext context) {
    if (!selection_ || isDeleting_) {
        co_return std::nullopt;
    }
    setIsDeleting(true);
    setSummary(std::nullopt);
    const std::vector<FlexID> ids = versionIDsBelow(*selection_);
    int failures = 0;
    // Why a delete from a drive ended early: the drive's own sentence.
    std::optional<std::string_view> driveEnded;
    // Copies the drive keeps behind a link or another unexpected item: deleting again can't help.
    bool unexpectedItem = false;
    // The picker names another place than the listing on screen (its load failed or is still running):
    // deleting from either could remove what the user did not mean, so nothing is tried.
    const bool listChanged = source_ != listedSource_;
    if (listChanged) {
        failures = static_cast<int>(ids.size());
    } else if (listedSource_ && listedSource_->isDrive()) {
        // From the drive the list came from, held as a drive run holds it: without it, nothing.
        auto remove = [place = listedDrivePlace(context), volumes = context.volumes, ids,
                       cancel = jobs_.get_token()] {
            if (!place || !volumes) {
                return DriveDeletion{static_cast<int>(ids.size()), std::nullopt};
            }
            return deleteDriveVersions(*place, *volumes, ids, cancel);
        };
        auto removing = onWorker(workers_, WorkGuard::forOwner(this), std::move(remove));
        const DriveDeletion deletion = co_await std::move(removing);
        failures = deletion.notDeleted;
        driveEnded = deletion.ended;
        unexpectedItem = deletion.unexpectedItem;
    } else if (context.api) {
        auto remove = [api = context.api, ids, cancel = jobs_.get_token()] {
            return deleteKeldraVersions(*api, ids, cancel);
        };
        auto removing = onWorker(workers_, WorkGuard::forOwner(this), std::move(remove));
        failures = co_await std::move(removing);
    } else {
        failures = static_cast<int>(ids.size());
    }
    // Read anew even while a load runs: it may have read before the delete.
    auto reload = startLoad(context, true, true);
    co_await std::move(reload);
    std::optional<std::string> message;
    if (listChanged) {
        message = std::string(listChangedBeforeDelete);
    } else if (failures > 0 && unexpectedItem && !driveEnded) {
        message =
            std::string(unexpectedItemText) + " " + formatCount(failures) + " items couldn't be deleted.";
    } else if (failures > 0) {
        message = formatCount(failures) + " items couldn't be deleted. Try again.";
        if (driveEnded) {
            message = std::string(*driveEnded) + " " + *message;
        }
    }
    setIsDeleting(false);
    co_return message;
}

} // namespace keldra
