#include "drive/catalog/LocalCatalog.h"

#include "core/fs/SafeKeldraPath.h"
#include "core/text/Utf8Text.h"
#include "drive/format/DriveLayout.h"
#include "drive/format/LocalFormat.h"

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <system_error>

namespace keldra::LocalCatalog {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t deviceFileLimit = 1024 * 1024;

// Calls `onName` with each name in a folder; false when the folder cannot be listed completely.
bool forEachName(const fs::path& folder, const std::function<void(const std::string&)>& onName) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        return false;
    }
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        onName(it->path().filename().string());
    }
    return !error;
}

// The names in a folder, or nothing when it cannot be listed completely.
std::optional<std::vector<std::string>> listNames(const fs::path& folder) {
    std::vector<std::string> names;
    if (!forEachName(folder, [&](const std::string& name) { names.push_back(name); })) {
        return std::nullopt;
    }
    return names;
}

} // namespace

bool forEachObject(const fs::path& deviceFolder, const std::function<void(std::string_view)>& onObject,
                   const CancelToken& cancel) {
    throwIfCancelled(cancel);
    const fs::path objects = deviceFolder / LocalFormat::objectsFolderName;
    std::error_code error;
    const auto status = fs::symlink_status(objects, error);
    if (status.type() == fs::file_type::not_found) {
        return true;
    }
    // Any other failure to look is an unreadable drive, not an empty one; so is a link in the folder's place.
    if (error || status.type() != fs::file_type::directory) {
        return false;
    }
    const auto prefixes = listNames(objects);
    if (!prefixes) {
        return false;
    }
    for (const auto& prefix : *prefixes) {
        // Characters, not bytes: a two-letter name in any script is a fan-out folder.
        if (characterCount(prefix) != 2) {
            continue;
        }
        // Only real folders hold objects: a link in a fan-out folder's place would lead off the drive, so
        // it makes the listing fail like any other damage.
        std::error_code statusError;
        if (fs::symlink_status(objects / prefix, statusError).type() != fs::file_type::directory) {
            return false;
        }
        const bool listed = forEachName(objects / prefix, [&](const std::string& name) {
            throwIfCancelled(cancel);
            if (name.ends_with(LocalFormat::objectExtension)) {
                onObject(std::string_view(name).substr(0, name.size() - LocalFormat::objectExtension.size()));
            }
        });
        if (!listed) {
            return false;
        }
    }
    return true;
}

std::optional<std::set<std::string>> listObjects(const fs::path& deviceFolder) {
    std::set<std::string> ids;
    if (!forEachObject(deviceFolder, [&](std::string_view id) { ids.emplace(id); })) {
        return std::nullopt;
    }
    return ids;
}

std::vector<Device> listDevices(const fs::path& backupRoot) {
    const auto names = listNames(backupRoot / LocalFormat::devicesFolderName);
    if (!names) {
        return {};
    }
    std::vector<std::string> ids;
    std::copy_if(names->begin(), names->end(), std::back_inserter(ids),
                 [](const std::string& name) { return !name.empty() && name.front() != '.'; });
    std::sort(ids.begin(), ids.end());

    std::vector<Device> devices;
    for (const auto& id : ids) {
        std::string name = id;
        const auto text = LocalFormat::readSmallFile(
            LocalFormat::deviceFolder(backupRoot, id) / LocalFormat::deviceFileName, deviceFileLimit);
        if (text) {
            const auto json = nlohmann::json::parse(*text, nullptr, false);
            if (json.is_object()) {
                const auto found = json.find("name");
                if (found != json.end() && found->is_string()) {
                    name = found->get<std::string>();
                }
            }
        }
        devices.push_back(Device{id, std::move(name)});
    }
    return devices;
}

} // namespace keldra::LocalCatalog
