/*
 * Paints Restore list rows taken from a RestoreRowsModel. sizeHint picks the height by search
 * mode, place lays out the text rectangles, and paint draws backgrounds, icons, texts and then the
 * focus ring using place's result. The three fonts are made once at construction and shared by
 * place and paint, so measuring and drawing agree.
 */
#include "screens/restore/NodeRowDelegate.h"

#include "design/focus/FocusRing.h"
#include "design/icon/OLIcon.h"
#include "design/text/OLFont.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"
#include "design/theme/ThemeScope.h"
#include "screens/restore/RestoreList.h"
#include "screens/restore/RestoreRowsModel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace keldra {

namespace {

const RestoreRowsModel* rowsOf(const QModelIndex& index) {
    // qobject_cast gives null for any other model; sizeHint then uses the plain height and paint
    // draws nothing.
    return qobject_cast<const RestoreRowsModel*>(index.model());
}

} // namespace

NodeRowDelegate::NodeRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent), nameFont_(olFont(OLTextStyle::callout)),
      captionFont_(olFont(OLTextStyle::caption)), monoFont_(olFont(OLTextStyle::mono)) {}

QSize NodeRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const RestoreRowsModel* rows = rowsOf(index);
    // Every row of a search model gets the taller height because search rows carry a path line.
    return QSize(200, rows && rows->isSearch() ? rowHeightWithPath : rowHeight);
}

NodeRowDelegate::Placed NodeRowDelegate::place(const QRectF& rect, int depth, const QString& name,
                                               const QString& path, const QString& versions,
                                               const QString& size) const {
    Placed placed;
    // The indent, then chevron 12, gap 8, icon 15, gap 8: at depth 0 the text starts 16 + 43 = 59
    // px from the row's left.
    placed.textLeft = rect.left() + indent(depth) + 12 + 8 + 15 + 8;
    const double x = placed.textLeft;
    const double nameHeight = OLTextStyle::callout.size * OLTextStyle::callout.lineHeight;
    const double pathHeight = OLTextStyle::caption.size * OLTextStyle::caption.lineHeight;
    const bool withPath = !path.isEmpty();
    const double middle = rect.center().y();
    // With a path, the name, a 1 px gap and the path are centred together as one block; otherwise
    // the name alone is centred.
    const double blockTop = withPath ? middle - (nameHeight + 1 + pathHeight) / 2 : middle - nameHeight / 2;
    // The figures stand on the name's line: the row's middle, or a search row's first line.
    const QRectF band = withPath ? QRectF(rect.left(), blockTop, rect.width(), nameHeight) : rect;

    // The columns from the trailing edge inwards.
    const double trailing = rect.right() + 1 - 16;
    double right = trailing;
    // The date test uses the row's own width, and the date is the outermost column when shown.
    if (showsDate(static_cast<int>(rect.width()))) {
        placed.date = QRectF(right - dateColumn, band.top(), dateColumn, band.height());
        right -= dateColumn + 8;
    }
    // A figure wider than its column ("200,000 files") takes the room it needs from the name.
    const double sizeWidth =
        std::max<double>(sizeColumn, std::ceil(QFontMetricsF(monoFont_).horizontalAdvance(size)));
    placed.size = QRectF(right - sizeWidth, band.top(), sizeWidth, band.height());
    right -= sizeWidth;
    const double versionsWidth =
        versions.isEmpty() ? 0 : QFontMetricsF(captionFont_).horizontalAdvance(versions);
    // The count is placed only if, after it and its two 8 px gaps, the name keeps at least
    // minimumNameWidth: with 300 px between x and right, a 60 px count leaves 300 − 76 = 224 ≥ 96,
    // so it shows.
    if (versionsWidth > 0 && right - 8 - versionsWidth - 8 - x >= minimumNameWidth) {
        right -= 8 + versionsWidth;
        placed.versions = QRectF(right, band.top(), versionsWidth, band.height());
    }

    // Name (and path), cut in the middle so an extension stays in sight; a search row's path has the row's
    // width below the figures.
    const double nameWidth = std::max(0.0, right - 8 - x);
    // nameWidth is clamped at zero, so a row too narrow for its figures gets a zero-width name
    // rectangle rather than a negative one.
    placed.name = QRectF(x, blockTop, nameWidth, nameHeight);
    placed.shownName = QFontMetricsF(nameFont_).elidedText(name, Qt::ElideMiddle, nameWidth);
    if (withPath) {
        // The path line runs from the text start to the trailing margin, under the figures, so
        // only the name gives way to them.
        const double pathWidth = std::max(0.0, trailing - x);
        placed.path = QRectF(x, blockTop + nameHeight + 1, pathWidth, pathHeight);
        placed.shownPath = QFontMetricsF(captionFont_).elidedText(path, Qt::ElideMiddle, pathWidth);
    }
    return placed;
}

void NodeRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const RestoreRowsModel* rows = rowsOf(index);
    if (!rows) {
        return;
    }
    const RestoreRowsModel::Row& row = rows->row(index.row());
    const RestoreRowsModel::RowTexts& texts = rows->texts(index.row());
    const OLTheme theme = olTheme(option.widget);
    const bool folder = row.node->isFolder();
    const bool selected = rows->isSelected(index.row());
    const QRectF rect = option.rect;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (selected) {
        painter->fillRect(rect, selectionFill(theme).qcolor());
        // Only the non-glass style adds a 2 px accent bar on a selected row's leading edge.
        if (!isGlass(theme)) {
            painter->fillRect(QRectF(rect.left(), rect.top(), 2, rect.height()), accentColor(theme).qcolor());
        }
    } else if (option.state & QStyle::State_MouseOver) {
        painter->fillRect(rect, OLColor::surfaceRaised.opacity(0.4).qcolor());
    }

    const Placed placed = place(rect, row.depth, texts.name, texts.path, texts.versions, texts.size);
    const double middle = rect.center().y();
    double x = rect.left() + indent(row.depth);
    if (folder) {
        olDrawIcon(*painter, QRectF(x, middle - 6, 12, 12),
                   row.expanded ? QStringLiteral("icon-chevron-down") : QStringLiteral("icon-chevron-right"),
                   OLColor::textMuted.qcolor());
    }
    // Files keep the chevron's space too, so names line up with folders at the same depth.
    x += 12 + 8;
    olDrawIcon(*painter, QRectF(x, middle - 7.5, 15, 15),
               folder ? QStringLiteral("icon-folder") : QStringLiteral("icon-file"),
               (folder ? accentColor(theme) : OLColor::textSecondary).qcolor());

    // Date and size share the mono font; the date is drawn only when place gave it a column.
    painter->setFont(monoFont_);
    if (!placed.date.isEmpty()) {
        painter->setPen(OLColor::textMuted.qcolor());
        painter->drawText(placed.date, Qt::AlignRight | Qt::AlignVCenter, texts.date);
    }
    painter->setPen(OLColor::textSecondary.qcolor());
    painter->drawText(placed.size, Qt::AlignRight | Qt::AlignVCenter, texts.size);
    if (!placed.versions.isEmpty()) {
        painter->setFont(captionFont_);
        painter->setPen(OLColor::textMuted.qcolor());
        painter->drawText(placed.versions, Qt::AlignLeft | Qt::AlignVCenter, texts.versions);
    }
    painter->setFont(nameFont_);
    painter->setPen(OLColor::textPrimary.qcolor());
    painter->drawText(placed.name, Qt::AlignLeft | Qt::AlignVCenter, placed.shownName);
    if (!placed.shownPath.isEmpty()) {
        painter->setFont(captionFont_);
        painter->setPen(OLColor::textMuted.qcolor());
        painter->drawText(placed.path, Qt::AlignLeft | Qt::AlignVCenter, placed.shownPath);
    }
    // The current row, while the keyboard works the list.
    const auto* list = qobject_cast<const RestoreList*>(option.widget);
    // The ring needs the row to have focus and the view to be a RestoreList that reports keyboard
    // use; it is drawn last, over the texts.
    if ((option.state & QStyle::State_HasFocus) && list && list->showsFocusRing())
        drawFocusRing(*painter, rect, radiusSmall(theme));
    // This undoes the antialiasing, font and pen changes so they do not carry over to whatever the
    // view paints next.
    painter->restore();
}

} // namespace keldra
