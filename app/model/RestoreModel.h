#pragma once

#include "core/seams/CancelToken.h"
#include "restore/catalog/RemoteCatalog.h"
#include "restore/engine/ConflictPolicy.h"
#include "restore/engine/RestoreItem.h"
#include "restore/engine/RestoreProgress.h"
#include "restore/engine/RestoreRun.h"
#include "restore/model/DriveListingMark.h"
#include "restore/model/RestoreContext.h"
#include "restore/model/RestoreListing.h"
#include "restore/model/RestoreSource.h"
#include "restore/tree/RestoreNode.h"
#include "service/types/FlexID.h"

#include <QObject>
#include <QPointer>
#include <QPromise>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

namespace keldra {

class FolderChooser;
class Leftovers;
class FileRevealer;
class Workers;

// A running (or finished) restore, kept so the screen's Stop can cancel it. Cancelling a finished one
// does nothing.
class RestoreTask {
public:
    explicit RestoreTask(CancelSource cancel) : cancel_(std::move(cancel)) {}
    void cancel() { cancel_.request_stop(); }
    bool isCancelled() const { return cancel_.stop_requested(); }
    CancelToken token() const { return cancel_.get_token(); }

private:
    CancelSource cancel_;
};

// Everything the Restore screen shows and edits: the places to restore from, the listing being browsed
// with its tree and search, the selection, the restore options, and the state of a running restore or
// delete. Lives on the GUI thread; portal calls, drive reads, the catalog and tree builds, the restore
// loop and the deletes run off it. Every property announces a change only when its value really
// changes (the catalog on every assignment).
class RestoreModel final : public QObject {
    Q_OBJECT

public:
    using Source = RestoreSource;
    using SourceOption = RestoreSourceOption;
    using Path = std::filesystem::path;

    // The workers and the seams must outlive the model. Its jobs run on `workers`, so replacing the model
    // (at sign-out) never waits for them.
    RestoreModel(Workers& workers, FolderChooser& folderChooser, FileRevealer& fileRevealer,
                 QObject* parent = nullptr);
    ~RestoreModel() override;

    // The properties, in the order the screen meets them.
    const std::vector<SourceOption>& sourceOptions() const { return sourceOptions_; }
    void setSourceOptions(std::vector<SourceOption> value);
    const std::optional<Source>& source() const { return source_; }
    // Another source than the one listed drops the listing at once (tree, catalog, selection, loadedAt):
    // no place's files are ever shown under another's name.
    void setSource(std::optional<Source> value);
    // The browsed device's folder on its drive; none unless a drive source is listed.
    const std::optional<Path>& driveDeviceDir() const { return driveDeviceDir_; }
    void setDriveDeviceDir(std::optional<Path> value);
    const RemoteCatalog& catalog() const { return *catalog_; }
    void setCatalog(std::shared_ptr<const RemoteCatalog> value);
    const std::vector<RestoreNodePtr>& tree() const { return tree_; }
    void setTree(std::vector<RestoreNodePtr> value);
    bool isLoading() const { return isLoading_; }
    void setIsLoading(bool value);
    // How far the running load has got (a few times a second while it reads).
    const ListingProgress& loadProgress() const { return loadProgress_; }
    void setLoadProgress(ListingProgress value);
    const std::optional<std::string>& loadError() const { return loadError_; }
    void setLoadError(std::optional<std::string> value);
    const std::optional<SystemTime>& loadedAt() const { return loadedAt_; }
    void setLoadedAt(std::optional<SystemTime> value);
    const RestoreNodePtr& selection() const { return selection_; }
    void setSelection(RestoreNodePtr value);
    const std::optional<FlexID>& selectedVersionID() const { return selectedVersionID_; }
    void setSelectedVersionID(std::optional<FlexID> value);
    const std::string& query() const { return query_; }
    void setQuery(std::string value);
    bool destinationIsOriginal() const { return destinationIsOriginal_; }
    void setDestinationIsOriginal(bool value);
    const std::optional<Path>& destinationFolder() const { return destinationFolder_; }
    void setDestinationFolder(std::optional<Path> value);
    ConflictPolicy conflictPolicy() const { return conflictPolicy_; }
    void setConflictPolicy(ConflictPolicy value);
    bool isRestoring() const { return isRestoring_; }
    void setIsRestoring(bool value);
    const RestoreProgress& progress() const { return progress_; }
    void setProgress(RestoreProgress value);
    const std::optional<RestoreSummary>& summary() const { return summary_; }
    void setSummary(std::optional<RestoreSummary> value);
    const std::shared_ptr<RestoreTask>& restoreTask() const { return restoreTask_; }
    void setRestoreTask(std::shared_ptr<RestoreTask> value);
    bool isDeleting() const { return isDeleting_; }
    void setIsDeleting(bool value);

    // The operations below are coroutines on the GUI thread; one whose model is destroyed while it waits
    // ends with StaleWork.

    // Lists the places to restore from, keeps or picks the source and lists it. Without a key nothing
    // happens; without `force`, nothing either once a source is listed. One read at a time: a load asked
    // for while one runs for the same source is that one (it returns at once); a load for another source
    // supersedes the running one, which writes nothing when it resumes. A drive's read goes on through a
    // switch to the Keldra, and a load of that drive meanwhile waits for it rather than reading it again;
    // any other read stops. Failures end up in loadError.
    QCoro::Task<> load(RestoreContext context, bool force);

    // The search result for the current query: up to 500 file nodes in natural order, empty for fewer
    // than two characters. Worked out once per query and listing.
    const std::vector<RestoreNodePtr>& filteredTree() const;

    // The items a restore of `node` needs from the listing shown.
    std::vector<RestoreItem> makeItems(const RestoreNode& node) const;

    // Asks for a folder to restore into; on confirmation it becomes the destination.
    QCoro::Task<> chooseFolder();

    // Checks, sets up and launches a restore of the selection; returns once it runs (or was refused).
    QCoro::Task<> startRestore(RestoreContext context);

    // Deletes every stored version of the selection from the listed source, lists it again and returns
    // the message to show, or none when everything went. Ignored while a delete runs.
    QCoro::Task<std::optional<std::string>> deleteSelected(RestoreContext context);

    // A backup ended: what the listing shows may be out of date. The next load lists again even without
    // `force`, and listingOutdated tells an open screen to load.
    void backupEnded();
    bool isOutdated() const { return outdated_; }

    // The listing shown, handed over whole, the model left with none and announcing nothing: at the
    // program's end it is kept until the process ends rather than freed a node at a time as the model goes.
    // A drive's list kept for going back to it goes to the leftovers.
    RestoreListing releaseListing();
    // Where a cancelled read leaves what it had read and built (shared with the reads). At the program's
    // end it keeps them (`Leftovers::keepFromNow`, before the reads are cancelled) and is itself kept until
    // the process ends, so the reads end at once instead of freeing a drive's listing a node at a time.
    const std::shared_ptr<Leftovers>& leftovers() const { return leftovers_; }

    // The source the current listing came from (none before the first listing, or when nothing was left
    // to list). Restore and delete act on it, never on the picker's current choice.
    const std::optional<Source>& listedSource() const { return listedSource_; }

signals:
    void sourceOptionsChanged();
    void sourceChanged();
    void driveDeviceDirChanged();
    void catalogChanged();
    void treeChanged();
    void isLoadingChanged();
    void loadProgressChanged();
    void loadErrorChanged();
    void loadedAtChanged();
    void selectionChanged();
    void selectedVersionIDChanged();
    void queryChanged();
    void destinationIsOriginalChanged();
    void destinationFolderChanged();
    void conflictPolicyChanged();
    void isRestoringChanged();
    void progressChanged();
    void summaryChanged();
    void restoreTaskChanged();
    void isDeletingChanged();
    // After every completed listing, also when the new tree's top level has the same ids.
    void listingCompleted();
    // A backup ended since the listing was read.
    void listingOutdated();

private:
    struct DriveRead;

    // A load; `again` reads anew even while a load of the same source runs (after a delete).
    QCoro::Task<> startLoad(RestoreContext context, bool force, bool again);
    // The read of the drive source `source` the load waits for: the one under way, or a new one (the drive's
    // kept list, when it stands, without `force`), which stops any other drive's. The load `load` waits for
    // it from before it starts, to be woken by `wake` as it ends.
    std::shared_ptr<DriveRead> driveReadFor(const RestoreContext& context, const Source& source,
                                            const DriveDevicePlace& place, const KeldraKey& key, bool force,
                                            bool again, std::uint64_t load,
                                            const std::shared_ptr<QPromise<void>>& wake);
    QCoro::Task<> runDriveRead(std::shared_ptr<DriveRead> read, DriveDevicePlace place,
                               RestoreContext context);
    // The load waiting for a drive's read goes on: it was overtaken, or the model ends.
    void wakeWaitingLoad();
    void driveReadProgressed(DriveRead& read, const ListingProgress& progress);
    // How far the drive read `source` would go on with has got; none counted for any other.
    ListingProgress progressOfDriveRead(const std::optional<Source>& source, const KeldraKey& key) const;
    // Drops the listing shown (another source was chosen).
    void dropListing();
    void completeListing(RestoreListing listing, std::optional<Source> listed, std::optional<Path> deviceDir,
                         SystemTime now);
    // Where a drive source's device folder lies on its destination, checked by `fileSystem`; none when the
    // destination is not the context's.
    static std::optional<DriveDevicePlace> drivePlaceOf(const RestoreContext& context, const Source& source,
                                                        std::optional<std::string> fileSystem);
    // The listed drive's: what a delete or a restore of the listing takes; none without a device folder.
    std::optional<DriveDevicePlace> listedDrivePlace(const RestoreContext& context) const;
    QCoro::Task<> runRestore(std::shared_ptr<RestoreEngine> engine, RestorePlan plan,
                             std::shared_ptr<RestoreTask> task);

    Workers& workers_;
    FolderChooser& folderChooser_;
    FileRevealer& fileRevealer_;

    std::vector<SourceOption> sourceOptions_;
    std::optional<Source> source_;
    std::optional<Path> driveDeviceDir_;
    // What the listed drive's file system said of itself as it was listed (fileSystemIDOf).
    std::optional<std::string> driveFileSystem_;
    std::shared_ptr<const RemoteCatalog> catalog_;
    std::vector<RestoreNodePtr> tree_;
    bool isLoading_ = false;
    ListingProgress loadProgress_;
    std::optional<std::string> loadError_;
    std::optional<SystemTime> loadedAt_;
    RestoreNodePtr selection_;
    std::optional<FlexID> selectedVersionID_;
    std::string query_;
    bool destinationIsOriginal_ = true;
    std::optional<Path> destinationFolder_;
    ConflictPolicy conflictPolicy_ = ConflictPolicy::keepBoth;
    bool isRestoring_ = false;
    RestoreProgress progress_;
    std::optional<RestoreSummary> summary_;
    // The stored path of the selection the last restore was started for: its summary shows only with it.
    std::string summaryFor_;
    std::shared_ptr<RestoreTask> restoreTask_;
    bool isDeleting_ = false;

    // The last drive listing read, kept while another place is shown: going back to the drive shows it
    // again when its mark says nothing of its objects changed since it was read (with the same key).
    struct KeptDriveListing {
        Source source;
        KeldraKey key;
        RestoreListing listing;
        DriveListingMark mark;
        std::string fileSystem;
    };
    std::optional<KeptDriveListing> keptDrive_;
    // The latest drive read, under way or ended: it goes on while another place is shown, so that going back
    // to the drive goes on with it. One at a time: another drive's read stops it.
    std::shared_ptr<DriveRead> driveRead_;
    // Wakes the load waiting for a drive's read, when one is.
    std::shared_ptr<QPromise<void>> loadWake_;

    // The listing shown: its search index and the source it came from.
    std::shared_ptr<const RestoreSearchIndex> search_;
    std::optional<Source> listedSource_;
    // A backup ended after the current listing was read.
    bool outdated_ = false;
    // Each load takes the next number; only the latest may write after an await.
    std::uint64_t loadNumber_ = 0;
    // The running load's source (as chosen when it started, then as it picked) and its cancellation, which
    // a superseding load and the model's end request.
    std::optional<Source> loading_;
    CancelSource loadCancel_;
    // Stops the jobs of loads and deletes when the model goes.
    CancelSource jobs_;
    std::shared_ptr<Leftovers> leftovers_;

    // The search result, kept for the query and listing it was worked out for.
    mutable std::vector<RestoreNodePtr> filtered_;
    mutable std::string filteredQuery_;
    mutable std::shared_ptr<const RestoreSearchIndex> filteredIndex_;
};

} // namespace keldra
