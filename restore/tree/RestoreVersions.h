#pragma once

#include "restore/catalog/RemoteEntry.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace keldra {

// A file's versions as the restore tree holds them: read-only, and shared rather than copied, so a tree
// built from a catalog points into the catalog's own lists (and keeps the catalog alive) instead of holding
// every version twice. Reads like the list it stands for.
class RestoreVersions {
public:
    using List = std::vector<RemoteEntry>;
    using value_type = RemoteEntry;
    using size_type = List::size_type;
    using const_iterator = List::const_iterator;
    using iterator = const_iterator;

    // No versions (a folder's).
    RestoreVersions() : list_(emptyList()) {}
    // Versions of its own.
    explicit RestoreVersions(List owned) : list_(std::make_shared<const List>(std::move(owned))) {}
    // A list owned elsewhere, kept alive by `shared` (typically an alias into a catalog).
    explicit RestoreVersions(std::shared_ptr<const List> shared)
        : list_(shared ? std::move(shared) : emptyList()) {}

    const List& list() const { return *list_; }
    operator const List&() const { return *list_; }

    size_type size() const { return list_->size(); }
    bool empty() const { return list_->empty(); }
    const RemoteEntry& front() const { return list_->front(); }
    const RemoteEntry& back() const { return list_->back(); }
    const RemoteEntry& operator[](size_type index) const { return (*list_)[index]; }
    const_iterator begin() const { return list_->begin(); }
    const_iterator end() const { return list_->end(); }

    friend bool operator==(const RestoreVersions& a, const RestoreVersions& b) {
        return a.list() == b.list();
    }
    friend bool operator==(const RestoreVersions& a, const List& b) { return a.list() == b; }

private:
    static std::shared_ptr<const List> emptyList() {
        static const List none;
        // Owns nothing: the empty list lives as long as the program.
        return std::shared_ptr<const List>(std::shared_ptr<const List>(), &none);
    }

    std::shared_ptr<const List> list_;
};

} // namespace keldra
