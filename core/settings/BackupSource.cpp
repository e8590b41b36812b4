/*
 * Keeps backup sources as a JSON array in a key-value store under a key per scope, and judges
 * whether each can be read now through a SourceProbe. Paths are compared in lexically standardized
 * form. availability first checks the volume a source lies on (a root under /media, /run/media or
 * /mnt), then the source itself. PathAbbreviator and expandPath turn absolute paths into the "~"
 * forms and back.
 */
#include "core/settings/BackupSource.h"

#include "core/seams/XdgPaths.h"
#include "core/settings/JsonFields.h"

namespace keldra {
namespace {

std::string sourcesKey(const std::string& scopeKey) {
    return "sources." + scopeKey;
}

// Splits on '/' and drops empty pieces, so leading, trailing and doubled slashes yield nothing:
// "/a//b/" gives a, b, and an empty path gives no pieces.
std::vector<std::string> splitPath(std::string_view path) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // The <= lets the last piece, which has no slash after it, be taken when find returns npos;
    // start then passes the size and the loop ends.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (end > start) {
            pieces.emplace_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

} // namespace

// lexically_normal keeps a trailing slash ("/a/b/" stays "/a/b/"), so it is cut here; the size
// check keeps a lone "/".
std::filesystem::path standardizedPath(const std::filesystem::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

// addedAt is stored as seconds, which fromJson turns back with checkedFromReferenceSeconds.
nlohmann::json BackupSource::toJson() const {
    return nlohmann::json{
        {"id", id}, {"path", path}, {"isFile", isFile}, {"addedAt", toReferenceSeconds(addedAt)}};
}

std::optional<BackupSource> BackupSource::fromJson(const nlohmann::json& json) {
    using namespace jsonfield;
    BackupSource source;
    double addedAt = 0;
    ObjectReader reader(json);
    reader.required("id", source.id, readString);
    reader.required("path", source.path, readString);
    reader.required("isFile", source.isFile, readBool);
    reader.required("addedAt", addedAt, readDouble);
    const std::optional<SystemTime> added = checkedFromReferenceSeconds(addedAt);
    // A missing or mistyped field, or seconds that cannot become a SystemTime, rejects the entry;
    // the time is converted before this check but used only after it.
    if (!reader.ok() || !added) {
        return std::nullopt;
    }
    source.addedAt = *added;
    return source;
}

std::vector<BackupSource> BackupSource::loadAll(const KeyValueStore& store, const std::string& scopeKey) {
    auto stored = store.value(sourcesKey(scopeKey));
    // No stored value, or one that is not an array, reads as an empty list.
    if (!stored || !stored->is_array()) {
        return {};
    }
    std::vector<BackupSource> sources;
    for (const auto& item : *stored) {
        auto source = fromJson(item);
        if (!source) {
            // One bad entry makes the whole list undecodable.
            return {};
        }
        sources.push_back(std::move(*source));
    }
    return sources;
}

void BackupSource::saveAll(KeyValueStore& store, const std::string& scopeKey,
                           const std::vector<BackupSource>& sources) {
    auto list = nlohmann::json::array();
    for (const auto& source : sources) {
        list.push_back(source.toJson());
    }
    // The whole list replaces whatever was stored under the scope's key.
    store.setValue(sourcesKey(scopeKey), list);
}

// Works on the standardized path: "/run/media/u/Disk/Photos" gives run, media, u, Disk, Photos and
// so "/run/media/u/Disk"; "/mnt/Disk" itself gives "/mnt/Disk". A relative path gives none.
std::optional<std::filesystem::path> BackupSource::volumeRoot(const BackupSource& source) {
    if (source.path.empty() || source.path.front() != '/') {
        return std::nullopt;
    }
    const auto pieces = splitPath(standardizedPath(source.path).string());
    // A path only as deep as "/media/u" has no drive piece and gives none.
    if (pieces.size() >= 3 && pieces[0] == "media") {
        return std::filesystem::path("/media") / pieces[1] / pieces[2];
    }
    if (pieces.size() >= 4 && pieces[0] == "run" && pieces[1] == "media") {
        return std::filesystem::path("/run/media") / pieces[2] / pieces[3];
    }
    if (pieces.size() >= 2 && pieces[0] == "mnt") {
        return std::filesystem::path("/mnt") / pieces[1];
    }
    return std::nullopt;
}

namespace {

// "/media/<name>" for a path below it: udisks mounts there when the system is set up without per-user
// folders, and the mount table decides whether it is a drive or the folder of a user.
std::optional<std::filesystem::path> directMediaMount(const BackupSource& source) {
    if (source.path.empty() || source.path.front() != '/') {
        return std::nullopt;
    }
    const auto pieces = splitPath(standardizedPath(source.path).string());
    if (pieces.size() >= 2 && pieces[0] == "media") {
        return std::filesystem::path("/media") / pieces[1];
    }
    return std::nullopt;
}

// A root that resolves to "/" is on the startup volume and counts as present, as does a real mount
// point.
bool isMounted(const std::filesystem::path& root, const SourceProbe& probe) {
    const auto resolved = probe.resolved(root);
    return (resolved && *resolved == "/") || probe.isMountPoint(root);
}

} // namespace

BackupSource::Availability BackupSource::availability(const BackupSource& source, const SourceProbe& probe) {
    bool mountedDirectly = false;
    if (auto direct = directMediaMount(source)) {
        if (probe.kind(*direct) == SourceProbe::Kind::none) {
            // Neither a drive nor a user's folder of drives is there: whatever held the source is gone.
            return Availability::driveDisconnected(direct->filename().string());
        }
        // A drive mounted straight at "/media/Disk" would otherwise be taken below for the user
        // folder "Disk" with drive "Photos", and "/media/Disk/Photos" tested as a mount point.
        mountedDirectly = isMounted(*direct, probe);
    }
    // Runs only when the direct "/media/<name>" root is not itself mounted; the volume's last
    // component is the name reported when disconnected.
    if (auto root = mountedDirectly ? std::nullopt : volumeRoot(source)) {
        const std::string name = root->filename().string();
        if (probe.kind(*root) == SourceProbe::Kind::none) {
            return Availability::driveDisconnected(name);
        }
        auto resolved = probe.resolved(*root);
        const bool startupVolume = resolved && *resolved == "/";
        // A plain folder left where the drive is normally mounted is not the drive.
        if (!startupVolume && !probe.isMountPoint(*root)) {
            return Availability::driveDisconnected(name);
        }
    }
    const std::filesystem::path path(source.path);
    // With the volume present, a folder must be listable and anything else readable; the other
    // case falls through to canRead.
    switch (probe.kind(path)) {
    case SourceProbe::Kind::none:
        return Availability::missing();
    case SourceProbe::Kind::directory:
        return probe.canList(path) ? Availability::available() : Availability::noPermission();
    case SourceProbe::Kind::other:
        break;
    }
    return probe.canRead(path) ? Availability::available() : Availability::noPermission();
}

BackupSource::Availability BackupSource::availability(const BackupSource& source) {
    // The same checks against the real file system through RealSourceProbe.
    const RealSourceProbe probe;
    return availability(source, probe);
}

std::string BackupSource::abbreviatePath(const std::filesystem::path& path) {
    return PathAbbreviator()(path.string());
}

namespace {

// Whether lexical standardization would leave `path` as it is: absolute, no empty, "." or ".." component,
// no trailing slash.
bool isStandardized(std::string_view path) {
    if (!path.starts_with('/')) {
        return false;
    }
    if (path.size() == 1) {
        return true;
    }
    std::size_t start = 1;
    for (;;) {
        // min turns npos into the size so the last component, with no slash after it, is checked
        // too; an empty last one ("/a/") fails.
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view component = path.substr(start, end - start);
        if (component.empty() || component == "." || component == "..") {
            return false;
        }
        if (end == path.size()) {
            return true;
        }
        start = end + 1;
    }
}

} // namespace

// homeFolder_ ends in a slash so that, with home "/home/u", "/home/u2" is not taken as below it.
PathAbbreviator::PathAbbreviator()
    : home_(standardizedPath(homeDirectory()).string()), homeFolder_(home_ + "/") {}

std::string PathAbbreviator::operator()(const std::string& path) const {
    // A path already standardized skips the rebuild by standardizedPath.
    return isStandardized(path) ? abbreviateStandardized(path)
                                : abbreviateStandardized(standardizedPath(path).string());
}

std::string PathAbbreviator::abbreviateStandardized(std::string_view standardized) const {
    if (standardized == home_) {
        return "~";
    }
    // With home "/home/u", "/home/u/Docs" becomes "~/Docs"; "/home/u" alone was caught above.
    if (standardized.size() > homeFolder_.size() && standardized.starts_with(homeFolder_)) {
        return "~/" + std::string(standardized.substr(homeFolder_.size()));
    }
    return std::string(standardized);
}

std::filesystem::path BackupSource::expandPath(std::string_view path) {
    if (path == "~") {
        return standardizedPath(homeDirectory());
    }
    if (path.starts_with("~/")) {
        // Appended as it stands: a ".." inside stays visible to the caller's own safety checks. Extra
        // slashes are dropped first, or "~//etc" would be appended as the absolute "/etc".
        std::string_view rest = path.substr(2);
        while (rest.starts_with('/')) {
            rest.remove_prefix(1);
        }
        return standardizedPath(homeDirectory()) / std::string(rest);
    }
    // Any other form, "~name" included, is returned as given, not standardized.
    return std::filesystem::path(std::string(path));
}

std::vector<std::string> BackupSource::pathComponents(std::string_view path) {
    if (path.starts_with("~/")) {
        auto pieces = splitPath(path.substr(2));
        pieces.insert(pieces.begin(), "~");
        return pieces;
    }
    // A bare "~" or "~x" is not treated as the home folder here: splitPath keeps it as one piece.
    return splitPath(path);
}

} // namespace keldra
