/*
 * Holds the flat vector of rows the Restore list shows and keeps attached views in step through
 * Qt's model signals. showTree and showSearch rebuild everything with a reset. toggle splices in
 * or cuts out one folder's rows, and the set of open folder ids survives rebuilds. The selected
 * node is kept as an id rather than a row, so it stays selected across rebuilds and is redrawn
 * wherever it appears.
 */
#include "screens/restore/RestoreRowsModel.h"

#include "screens/restore/RestoreTexts.h"

#include <iterator>

namespace keldra {

RestoreRowsModel::RestoreRowsModel(std::function<SystemTime()> now, QObject* parent)
    : QAbstractListModel(parent), now_(std::move(now)) {}

int RestoreRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// Only the display and accessible roles carry data; both read the cached texts, which are computed
// on first use.
QVariant RestoreRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return texts(index.row()).name;
    case Qt::AccessibleTextRole:
        return texts(index.row()).accessible;
    default:
        return {};
    }
}

// Builds the rows in pre-order and descends only into folders whose id is in expanded_. Each row
// starts without texts.
void RestoreRowsModel::flatten(const std::vector<RestoreNodePtr>& nodes, int depth,
                               std::vector<Row>& out) const {
    for (const RestoreNodePtr& node : nodes) {
        const bool open = node->isFolder() && expanded_.count(node->id) > 0;
        out.push_back(Row{node, depth, open, nullptr});
        if (open) {
            flatten(*node->children, depth + 1, out);
        }
    }
}

// expanded_ is not cleared here, so folders that were open stay open when a new tree arrives.
void RestoreRowsModel::showTree(const std::vector<RestoreNodePtr>& tree) {
    beginResetModel();
    rows_.clear();
    search_ = false;
    flatten(tree, 0, rows_);
    endResetModel();
}

// Search rows are all at depth 0 and never open, and toggle ignores them while search_ is set.
void RestoreRowsModel::showSearch(const std::vector<RestoreNodePtr>& results) {
    beginResetModel();
    rows_.clear();
    rows_.reserve(results.size());
    search_ = true;
    for (const RestoreNodePtr& node : results) {
        rows_.push_back(Row{node, 0, false, nullptr});
    }
    endResetModel();
}

void RestoreRowsModel::clear() {
    beginResetModel();
    rows_.clear();
    search_ = false;
    endResetModel();
}

// Example: rows A(depth 0, open), a1(1), a2(1), B(0); toggling row 0 scans forward while depth >
// 0, stopping at end = 3, and removes rows 1..2. Open folders nested under A go as well, but their
// ids stay in expanded_, so reopening A shows them open again.
void RestoreRowsModel::toggle(int index) {
    if (search_ || index < 0 || index >= rowCount()) {
        return;
    }
    Row& row = rows_[static_cast<std::size_t>(index)];
    if (!row.node->isFolder()) {
        return;
    }
    const int depth = row.depth;
    if (row.expanded) {
        expanded_.erase(row.node->id);
        row.expanded = false;
        int end = index + 1;
        while (end < rowCount() && rows_[static_cast<std::size_t>(end)].depth > depth) {
            ++end;
        }
        if (end > index + 1) {
            beginRemoveRows({}, index + 1, end - 1);
            rows_.erase(rows_.begin() + index + 1, rows_.begin() + end);
            endRemoveRows();
        }
    } else {
        expanded_.insert(row.node->id);
        row.expanded = true;
        std::vector<Row> below;
        flatten(*row.node->children, depth + 1, below);
        if (!below.empty()) {
            beginInsertRows({}, index + 1, index + static_cast<int>(below.size()));
            rows_.insert(rows_.begin() + index + 1, std::make_move_iterator(below.begin()),
                         std::make_move_iterator(below.end()));
            endInsertRows();
        }
    }
    // The folder's own row changed its expanded flag, so it is redrawn even when no rows were
    // inserted or removed.
    emit dataChanged(this->index(index), this->index(index));
}

// An unchanged id emits nothing. Otherwise the rows of both the old and the new id are redrawn
// before the signal fires.
void RestoreRowsModel::setSelectedId(std::optional<std::string> id) {
    if (id == selectedId_) {
        return;
    }
    const std::optional<std::string> previous = std::move(selectedId_);
    selectedId_ = std::move(id);
    refreshRowOf(previous);
    refreshRowOf(selectedId_);
    emit selectedIdChanged();
}

// Emits for every row holding the id, not only the first.
void RestoreRowsModel::refreshRowOf(const std::optional<std::string>& id) {
    if (!id) {
        return;
    }
    for (int i = 0; i < rowCount(); ++i) {
        if (rows_[static_cast<std::size_t>(i)].node->id == *id) {
            emit dataChanged(index(i), index(i));
        }
    }
}

// `index` must be a valid row, since row() does no bounds check.
bool RestoreRowsModel::isSelected(int index) const {
    return selectedId_ && row(index).node->id == *selectedId_;
}

int RestoreRowsModel::rowOf(const std::string& id) const {
    for (int i = 0; i < rowCount(); ++i) {
        if (rows_[static_cast<std::size_t>(i)].node->id == id) {
            return i;
        }
    }
    return -1;
}

// The texts are cached in the row's mutable pointer and rebuilt only when the row itself is
// rebuilt. Only search rows get a path, only files with two or more versions get a versions line,
// and an unparsable first-version date leaves the date empty.
const RestoreRowsModel::RowTexts& RestoreRowsModel::texts(int index) const {
    const Row& row = this->row(index);
    if (!row.texts) {
        const RestoreNode& node = *row.node;
        auto texts = std::make_unique<RowTexts>();
        texts->name = shownName(node.name);
        if (search_) {
            texts->path = shownName(node.id);
        }
        if (node.isFolder()) {
            texts->size = countOf(node.fileCount, "file", "files");
        } else {
            texts->size = byteText(node.totalBytes);
            if (node.versions.size() >= 2) {
                texts->versions =
                    countText(static_cast<std::int64_t>(node.versions.size())) + QStringLiteral(" versions");
            }
        }
        if (!node.versions.empty()) {
            texts->date = versionDateText(node.versions.front(), now_()).value_or(QString());
        }
        texts->accessible = nodeAccessibleText(node);
        row.texts = std::move(texts);
    }
    return *row.texts;
}

} // namespace keldra
