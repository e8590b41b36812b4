#include "restore/tree/RestoreNode.h"

#include "core/SaturatingMath.h"
#include "core/memory/Leftovers.h"
#include "restore/catalog/ListingSteps.h"
#include "restore/catalog/RemoteCatalog.h"
#include "restore/tree/NaturalOrder.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace keldra {
RestoreNodePtr RestoreNode::makeFolder(std::string id, std::string name) {
    auto node = std::make_shared<RestoreNode>(std::move(id), std::move(name));
    node->children.emplace();
    return node;
}

RestoreNodePtr RestoreNode::makeFile(std::string path, std::string name, std::vector<RemoteEntry> versions) {
    return makeSharedFile(std::move(path), std::move(name), RestoreVersions(std::move(versions)));
}

RestoreNodePtr RestoreNode::makeSharedFile(std::string path, std::string name, RestoreVersions versions) {
    auto node = std::make_shared<RestoreNode>(std::move(path), std::move(name));
    if (!versions.empty() && versions.front().file.sizeBytes) {
        node->totalBytes = versions.front().file.sizeBytes->value;
    }
    node->fileCount = 1;
    node->versions = std::move(versions);
    return node;
}

namespace {

// The pieces of a stored path as BackupSource::pathComponents gives them ("~" first for a "~/" path,
// empty pieces dropped), without copying them.
void pathPieces(std::string_view path, std::vector<std::string_view>& pieces) {
    pieces.clear();
    if (path.starts_with("~/")) {
        pieces.push_back(path.substr(0, 1));
        path.remove_prefix(2);
    }
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (end > start) {
            pieces.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
}

using ByPath = std::map<std::string, std::vector<RemoteEntry>>;

// The tree of `byPath`, each file's versions given by `versionsOf(entry)`.
template <class VersionsOf>
std::vector<RestoreNodePtr> buildTreeOf(const ByPath& byPath, const VersionsOf& versionsOf,
                                        ListingSteps* steps) {
    auto root = RestoreNode::makeFolder("", "");
    std::unordered_map<std::string, RestoreNode*> folders{{"", root.get()}};
    // The folders of the previous path by depth: paths come in byte order, so a folder's files mostly
    // follow one another and the table is asked only when the folder changes.
    std::vector<RestoreNode*> recent;
    // The text before the previous file's last slash and the folder that file went in: a path with the
    // same text there has the same pieces before its name, so it goes in the same folder without walking.
    std::string_view lastFolderText;
    RestoreNode* lastParent = nullptr;
    std::vector<std::string_view> pieces;
    std::string accumulated;
    try {
        for (const auto& entry : byPath) {
            if (steps) {
                steps->done();
            }
            const std::string& path = entry.first;
            const std::size_t slash = path.rfind('/');
            const bool namedAfterSlash = slash != std::string::npos && slash + 1 < path.size();
            if (lastParent && namedAfterSlash && std::string_view(path).substr(0, slash) == lastFolderText) {
                lastParent->children->push_back(
                    RestoreNode::makeSharedFile(path, path.substr(slash + 1), versionsOf(entry)));
                continue;
            }
            pathPieces(path, pieces);
            if (pieces.empty()) {
                continue;
            }
            RestoreNode* parent = root.get();
            accumulated.clear();
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                const std::string_view piece = pieces[i];
                if (!accumulated.empty()) {
                    accumulated.append("/").append(piece);
                } else if (piece == "~") {
                    accumulated = "~";
                } else if (path.starts_with('/')) {
                    accumulated.assign("/").append(piece);
                } else {
                    accumulated.assign(piece);
                }
                if (i + 1 == pieces.size()) {
                    parent->children->push_back(
                        RestoreNode::makeSharedFile(path, std::string(piece), versionsOf(entry)));
                    if (namedAfterSlash) {
                        lastFolderText = std::string_view(path).substr(0, slash);
                        lastParent = parent;
                    } else {
                        lastParent = nullptr;
                    }
                    break;
                }
                if (recent.size() <= i) {
                    recent.resize(i + 1, nullptr);
                }
                if (recent[i] && recent[i]->id == accumulated) {
                    parent = recent[i];
                    continue;
                }
                if (const auto found = folders.find(accumulated); found != folders.end()) {
                    parent = found->second;
                    recent[i] = parent;
                    continue;
                }
                auto folder =
                    RestoreNode::makeFolder(accumulated, piece == "~" ? "Home" : std::string(piece));
                RestoreNode* raw = folder.get();
                parent->children->push_back(std::move(folder));
                folders.emplace(accumulated, raw);
                parent = raw;
                recent[i] = raw;
            }
        }
        RestoreNode::sortChildren(*root, steps);
    } catch (const CancelledError&) {
        // The nodes made so far are left whole rather than freed here, a node at a time.
        leaveTo(steps ? steps->leftovers() : nullptr, std::move(root));
        throw;
    }
    auto& top = *root->children;
    if (top.size() == 1 && top.front()->isFolder() && top.front()->id == "~") {
        return *top.front()->children;
    }
    return top;
}

// Sorts nodes folders first, then by name in natural order, keeping the order of equal ones. Each name's
// natural sort key is made once, so a comparison is a byte comparison rather than a natural one; a list
// already in order (names that sort the same bytewise, as numbered files often do) is left as it is.
void sortByKind(std::vector<RestoreNodePtr>& nodes) {
    if (nodes.size() < 2) {
        return;
    }
    struct Keyed {
        std::size_t keyStart;
        std::size_t keyEnd;
        RestoreNodePtr node;
    };
    std::string keys;
    std::vector<Keyed> keyed;
    keyed.reserve(nodes.size());
    for (RestoreNodePtr& node : nodes) {
        const std::size_t keyStart = keys.size();
        appendNaturalSortKey(keys, node->name);
        keyed.push_back({keyStart, keys.size(), std::move(node)});
    }
    const std::string_view allKeys(keys);
    // naturalLess exactly: the keys' byte order, then the names' bytes where the keys are equal.
    const auto before = [allKeys](const Keyed& a, const Keyed& b) {
        if (a.node->isFolder() != b.node->isFolder()) {
            return a.node->isFolder();
        }
        const int order = allKeys.substr(a.keyStart, a.keyEnd - a.keyStart)
                              .compare(allKeys.substr(b.keyStart, b.keyEnd - b.keyStart));
        return order != 0 ? order < 0 : a.node->name < b.node->name;
    };
    if (!std::is_sorted(keyed.begin(), keyed.end(), before)) {
        std::stable_sort(keyed.begin(), keyed.end(), before);
    }
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        nodes[i] = std::move(keyed[i].node);
    }
}

} // namespace

std::vector<RestoreNodePtr>
RestoreNode::buildTree(const std::map<std::string, std::vector<RemoteEntry>>& byPath) {
    return buildTreeOf(
        byPath, [](const ByPath::value_type& entry) { return RestoreVersions(entry.second); }, nullptr);
}

std::vector<RestoreNodePtr> RestoreNode::buildSharedTree(const std::shared_ptr<const RemoteCatalog>& catalog,
                                                         ListingSteps* steps) {
    return buildTreeOf(
        catalog->byPath,
        [&catalog](const ByPath::value_type& entry) {
            return RestoreVersions(std::shared_ptr<const RestoreVersions::List>(catalog, &entry.second));
        },
        steps);
}

RestoreNode::Totals RestoreNode::sortChildren(RestoreNode& node, ListingSteps* steps) {
    if (!node.children) {
        if (steps) {
            steps->done();
        }
        return {node.fileCount, node.totalBytes};
    }
    Totals sum;
    for (const auto& child : *node.children) {
        const Totals totals = sortChildren(*child, steps);
        sum.fileCount = saturatingAdd(sum.fileCount, totals.fileCount);
        sum.totalBytes = saturatingAdd(sum.totalBytes, totals.totalBytes);
    }
    sortByKind(*node.children);
    node.fileCount = sum.fileCount;
    node.totalBytes = sum.totalBytes;
    return sum;
}

namespace {

void collectFilesInto(const std::vector<RestoreNodePtr>& nodes, std::vector<RestoreNodePtr>& files) {
    for (const RestoreNodePtr& node : nodes) {
        if (node->children) {
            collectFilesInto(*node->children, files);
        } else {
            files.push_back(node);
        }
    }
}

} // namespace

std::vector<RestoreNodePtr> RestoreNode::collectFiles(const std::vector<RestoreNodePtr>& nodes) {
    std::vector<RestoreNodePtr> files;
    collectFilesInto(nodes, files);
    return files;
}

} // namespace keldra
