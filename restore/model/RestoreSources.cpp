/*
 * Gathers the places a restore can read from: the Keldra service's backed-up devices first, then
 * the devices on each local destination. Keldra sources come from the top-level "Backups" folder,
 * one option per device folder inside it. A failure there leaves no Keldra options and records the
 * error text instead of throwing. Drive sources are added only when a volume provider is given:
 * one per device under each destination whose backup folder exists, with that destination's root
 * kept in driveRoots.
 */
#include "restore/model/RestoreSources.h"

#include "drive/catalog/LocalCatalog.h"
#include "drive/destination/DriveNames.h"
#include "restore/engine/WithRetry.h"
#include "service/api/KeldraAPI.h"

#include <system_error>

namespace keldra {
namespace {

void addKeldraSources(KeldraAPI& api, const CancelToken& cancel, GatheredSources& found) {
    try {
        const KeldraListing root = api.listFiles(std::nullopt, cancel);
        // A root listing with no folders means no Keldra sources and no error.
        if (!root.folders) {
            return;
        }
        for (const KeldraFolder& folder : *root.folders) {
            // Only a folder named exactly "Backups" at the top level counts; one of that name
            // nested deeper is skipped.
            if (folder.name != "Backups" || folder.parentId) {
                continue;
            }
            const KeldraListing backups = api.listFiles(folder.id, cancel);
            for (const KeldraFolder& device : backups.folders.value_or(std::vector<KeldraFolder>{})) {
                found.options.push_back({RestoreSource::keldra(device.id), keldraSourceLabel(device.name)});
            }
            // Only the first top-level "Backups" folder is used.
            return;
        }
    } catch (const std::exception& error) {
        // This runs before any drive source is added, so clearing drops only the Keldra options
        // listed before the failure.
        found.options.clear();
        found.keldraError = errorText(error);
    }
}

} // namespace

std::optional<std::filesystem::path> existingBackupRoot(const LocalDestination& destination,
                                                        const VolumeProvider& volumes) {
    const std::optional<std::string> root = destination.backupFolderPath(volumes);
    // With the error_code overload, a folder that cannot be checked counts as missing instead of
    // throwing.
    std::error_code error;
    if (!root || !std::filesystem::is_directory(*root, error)) {
        return std::nullopt;
    }
    return std::filesystem::path(*root);
}

GatheredSources gatherRestoreSources(KeldraAPI* api, const std::vector<LocalDestination>& destinations,
                                     const VolumeProvider* volumes, const CancelToken& cancel) {
    GatheredSources found;
    if (api) {
        addKeldraSources(*api, cancel, found);
    }
    // Without a volume provider, no backup folder can be located, so only Keldra sources are
    // returned.
    if (!volumes) {
        return found;
    }
    // Two drives of one name are told apart by their folders.
    const std::map<std::string, std::string> names = distinctDriveNames(destinations);
    for (const LocalDestination& destination : destinations) {
        const auto root = existingBackupRoot(destination, *volumes);
        if (!root) {
            continue;
        }
        found.driveRoots.emplace(destination.id, *root);
        for (const LocalCatalog::Device& device : LocalCatalog::listDevices(*root)) {
            found.options.push_back({RestoreSource::drive(destination.id, device.id),
                                     driveSourceLabel(names.at(destination.id), device.name)});
        }
    }
    return found;
}

} // namespace keldra
