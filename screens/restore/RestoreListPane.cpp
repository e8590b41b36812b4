/*
 * Builds the Restore list's left pane as four pages stacked in one vertical layout, and setState
 * leaves only the page matching the current state visible. The constructor makes every page up
 * front and starts in the empty state; each show method fills its page's texts and then calls
 * setState. On the listing page a column header reads the list's scroll bar and viewport width, so
 * its labels line up with the row delegate's columns. The failure banner is rebuilt only when its
 * message changes, applyTheme sets its padding, and the pane paints a rounded surface only under
 * the glass theme.
 */
#include "screens/restore/RestoreListPane.h"

#include "design/focus/ReadingOrder.h"
#include "design/shape/ContinuousRect.h"
#include "design/status/StateBanner.h"
#include "design/text/OLFont.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"
#include "screens/restore/NodeRowDelegate.h"
#include "screens/restore/RestoreList.h"
#include "screens/restore/RestoreRowsModel.h"
#include "screens/restore/RestoreTexts.h"
#include "screens/restore/SkeletonRow.h"

#include <QBoxLayout>
#include <QListView>
#include <QPainter>
#include <QScrollBar>

namespace keldra {

namespace {

// Header text style used under glass; the signal theme uses the kit's eyebrow style instead.
constexpr OLTextStyle glassHeaderStyle{12,    OLFontWeight::regular,       1.35, 0, false,
                                       false, OLRelativeTextStyle::caption};
// Style of the unreadable-items notice, with the same values as the glass header.
constexpr OLTextStyle noticeStyle{12,    OLFontWeight::regular,       1.35, 0, false,
                                  false, OLRelativeTextStyle::caption};

// "Name", "Size", "Backed up" over the rows' columns, with a rule below.
class ColumnHeader final : public OLWidget {
public:
    // Lines up with the rows of `list`, whose scroll bar takes width from them.
    explicit ColumnHeader(QListView* list) : list_(list) { setFixedHeight(38); }

protected:
    // Columns are placed from the right edge inward. Example: width 400 with a visible 12-pixel
    // scroll bar gives right = 400 - 16 - 12 = 372, so Name spans 16 to 372 on the left. When the
    // date shows, "Backed up" ends at 372 and Size ends dateColumn + 8 further left.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const OLTheme current = theme();
        const bool glass = isGlass(current);
        const OLTextStyle style = glass ? glassHeaderStyle : OLTextStyle::eyebrow;
        painter.setFont(olFont(style));
        painter.setPen(OLColor::textMuted.qcolor());
        const auto label = [&](const char* text) {
            return olShownText(style, QString::fromLatin1(text));
        };
        const QScrollBar* bar = list_->verticalScrollBar();
        // The rows are drawn inside the viewport, which the scroll bar narrows, so the bar's width
        // comes off the right edge to keep the labels over their columns.
        const double right = width() - 16 - (bar->isVisible() ? bar->width() : 0);
        painter.drawText(QRectF(16, 0, right - 16, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         label("Name"));
        double sizeRight = right;
        // NodeRowDelegate::showsDate on the viewport's width decides this, so on a narrow list the
        // "Backed up" label is dropped and Size takes the right edge.
        if (NodeRowDelegate::showsDate(list_->viewport()->width())) {
            painter.drawText(
                QRectF(right - NodeRowDelegate::dateColumn, 0, NodeRowDelegate::dateColumn, height()),
                Qt::AlignRight | Qt::AlignVCenter, label("Backed up"));
            sizeRight -= NodeRowDelegate::dateColumn + 8;
        }
        painter.drawText(
            QRectF(sizeRight - NodeRowDelegate::sizeColumn, 0, NodeRowDelegate::sizeColumn, height()),
            Qt::AlignRight | Qt::AlignVCenter, label("Size"));
        // A one-pixel rule along the bottom edge, fainter on glass (0.08) than on signal (0.14).
        painter.fillRect(QRectF(0, height() - 1, width(), 1),
                         OLColor::hairline.opacity(glass ? 0.08 : 0.14).qcolor());
    }

private:
    QListView* list_;
};

// `inner` inside a box with the given margins (the kit's text widget draws from its own edge).
QWidget* padded(QWidget* inner, int left, int top, int right, int bottom) {
    // The box owns the layout and has no parent until a layout adopts it. The no-match and
    // unreadable texts are shown and hidden through this box, as their parentWidget.
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(left, top, right, bottom);
    layout->addWidget(inner);
    return box;
}

// Installs the layout on `widget` itself, with equal margins on all four sides.
QVBoxLayout* stack(QWidget* widget, int spacing, int margin) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// list_ is created as a child of listing_ before the column header exists, because the header
// needs the list to measure against.
RestoreListPane::RestoreListPane(RestoreRowsModel* rows, QWidget* parent)
    : OLWidget(parent), loading_(new QWidget(this)), failureBox_(new QWidget(this)),
      listing_(new QWidget(this)), list_(new RestoreList(rows, listing_)), empty_(new QWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QVBoxLayout* loading = stack(loading_, 8, 16);
    // Eight placeholder rows stand in for the listing while it loads.
    for (int i = 0; i < 8; ++i) {
        loading->addWidget(new SkeletonRow);
    }
    loadingCaption_ = new OLText(loadingCaption({}), OLTextStyle::caption, OLColor::textMuted);
    loadingCaption_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    loading->addWidget(padded(loadingCaption_, 0, 6, 0, 0));
    loading->addStretch(1);

    // The failure page holds only a stretch at first; showFailure inserts the banner above it.
    stack(failureBox_, 0, 16)->addStretch(1);

    QVBoxLayout* listing = stack(listing_, 0, 0);
    listing->addWidget(new ColumnHeader(list_));
    list_->setItemDelegate(new NodeRowDelegate(list_));
    // All rows share one height, so the view can skip measuring each row, which matters on long
    // listings.
    list_->setUniformItemSizes(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeping the bar always on means it is visible whenever the list is, so the header's right
    // edge does not shift as rows come and go.
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setMouseTracking(true);
    // Mouse tracking together with WA_Hover on the viewport delivers hover events as the pointer
    // crosses rows.
    list_->viewport()->setAttribute(Qt::WA_Hover);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    // Transparent so the surface painted by paintEvent under glass shows through the rows.
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    listing->addWidget(list_, 1);
    listing->addSpacing(8);
    noMatch_ = new OLText(QString(), OLTextStyle::callout, OLColor::textMuted);
    // In the list's place when nothing matches, taking its room.
    listing->addWidget(padded(noMatch_, 16, 16, 16, 16), 1);
    // Warning-toned notice, shown under the rows only when some items did not open.
    unreadable_ = new OLText(QString(), noticeStyle, OLColor::toneWarning);
    listing->addWidget(padded(unreadable_, 16, 10, 16, 10));

    auto* emptyLayout = stack(empty_, 8, 20);
    emptyLayout->addWidget(
        new OLText(QStringLiteral("Nothing backed up yet"), OLTextStyle::headline, OLColor::textPrimary));
    emptyLayout->addWidget(new OLText(QStringLiteral("Files appear here once the first backup finishes."),
                                      OLTextStyle::callout, OLColor::textSecondary));
    emptyLayout->addStretch(1);

    // All four pages share the pane's layout; setState below leaves only one of them visible.
    for (QWidget* page : {loading_, failureBox_, listing_, empty_}) {
        layout->addWidget(page);
    }
    // The list is made before the header above it.
    keepReadingOrder(this);
    setState(State::empty);
    // Applies the theme's failure-box margins at once; the qualified name calls this class's own
    // version.
    RestoreListPane::applyTheme(theme());
}

void RestoreListPane::setState(State state) {
    state_ = state;
    loading_->setVisible(state == State::loading);
    failureBox_->setVisible(state == State::failed);
    listing_->setVisible(state == State::listing);
    empty_->setVisible(state == State::empty);
}

void RestoreListPane::showLoading(const QString& caption) {
    // The caption is reset only when its text actually differs.
    if (loadingCaption_->text() != caption) {
        loadingCaption_->setText(caption);
    }
    setState(State::loading);
}

void RestoreListPane::showFailure(const QString& message, std::function<void()> retry) {
    // With the same message the existing banner is kept, together with its original retry
    // callback, and the newly passed retry is dropped.
    const bool same = failure_ && failure_->messageText() && failure_->messageText()->text() == message;
    if (!same) {
        delete failure_;
        failure_ = new StateBanner(StatusTone::danger, QStringLiteral("Couldn't load your Keldra"), message,
                                   QStringLiteral("Try again"), std::move(retry));
        // Index 0 puts the banner above the stretch, and the reading order is then redone for the
        // new widget.
        static_cast<QVBoxLayout*>(failureBox_->layout())->insertWidget(0, failure_);
        keepReadingOrder(failureBox_);
    }
    setState(State::failed);
}

void RestoreListPane::showListing(std::optional<QString> noMatch, std::int64_t unreadable) {
    // Any value in noMatch, even an empty string, hides the rows and shows the no-match box in
    // their place.
    list_->setVisible(!noMatch);
    noMatch_->parentWidget()->setVisible(noMatch.has_value());
    noMatch_->setText(noMatch.value_or(QString()));
    // A count of zero or less hides the notice and clears its text.
    unreadable_->parentWidget()->setVisible(unreadable > 0);
    unreadable_->setText(unreadable > 0 ? unreadableNotice(unreadable) : QString());
    setState(State::listing);
}

void RestoreListPane::showEmpty() {
    setState(State::empty);
}

void RestoreListPane::applyTheme(const OLTheme& theme) {
    // The failure banner sits padded on the glass surface, flush in signal.
    const int margin = isGlass(theme) ? 16 : 0;
    failureBox_->layout()->setContentsMargins(margin, margin, margin, margin);
}

void RestoreListPane::paintEvent(QPaintEvent*) {
    if (!isGlass(theme())) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting by half a pixel keeps the one-pixel outline inside the widget's rect; the corner
    // radius is 24.
    const QPainterPath shape = continuousRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24);
    painter.fillPath(shape, OLColor::surface.qcolor());
    painter.setPen(QPen(OLColor::hairline.qcolor(), 1));
    painter.drawPath(shape);
}

} // namespace keldra
