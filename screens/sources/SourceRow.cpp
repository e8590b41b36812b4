/*
 * Builds one backup-source row and keeps its figures current. build() lays out an icon tile (glass
 * only), the name and status texts, the size, a last-backup text (regular rows only) and, when
 * onRemove is given, a remove button; it ends by calling refresh(). refresh() reads the model's
 * source stats and unavailable-sources map, and runs again on either model signal connected in the
 * constructor. A theme switch between glass and signal queues build() again, which discards the
 * old children and layout. Whether onRemove was given decides the focus policy, the keys handled,
 * the menu's items and how the row reads to assistive technologies.
 */
#include "screens/sources/SourceRow.h"

#include "app/model/AppModelView.h"
#include "core/events/Formatters.h"
#include "design/button/OLIconButton.h"
#include "design/layout/IconTile.h"
#include "design/shape/ContinuousRect.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLSpace.h"
#include "design/theme/OLThemeValues.h"
#include "design/update/Refresh.h"
#include "onboarding/common/FocusCarry.h"
#include "screens/presentation/ScreenFormats.h"
#include "screens/presentation/SourcePresentation.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>
#include <chrono>

namespace keldra {

namespace {

// An entry in the map, whatever its kind, gives a value; only a source missing from the map gives
// none.
std::optional<BackupSource::Availability> availabilityOf(const AppModelView& app, const std::string& id) {
    const auto& problems = app.unavailableSources();
    if (auto found = problems.find(id); found != problems.end()) {
        return found->second;
    }
    return std::nullopt;
}

// Turns a count of seconds since SystemTime's epoch into a SystemTime; duration_cast truncates any
// fraction finer than SystemTime's tick.
SystemTime fromSeconds(double seconds) {
    return SystemTime(
        std::chrono::duration_cast<SystemTime::duration>(std::chrono::duration<double>(seconds)));
}

} // namespace

SourceRow::SourceRow(AppModelView& app, BackupSource source, bool compact, std::function<void()> onRemove,
                     QWidget* parent)
    : OLWidget(parent), app_(app), source_(std::move(source)), compact_(compact),
      onRemove_(std::move(onRemove)) {
    if (onRemove_) {
        // A Backups row is a Tab stop of its own: Return or Space shows the folder in Files, the Menu key
        // opens the row's menu with its first item active.
        setFocusPolicy(Qt::StrongFocus);
    }
    setFocusKey(this, QStringLiteral("source:") + QString::fromStdString(source_.id));
    build();
    // build() has already filled the texts once, so these signals only keep them current.
    connectEach(&app_, {&AppModelView::indexFiguresChanged, &AppModelView::unavailableSourcesChanged}, this,
                &SourceRow::refresh);
}

// The width comes from the layout, the height from the fixed height set in build(), so the hint
// never asks for more height than the row can take.
QSize SourceRow::sizeHint() const {
    const QSize content = OLWidget::sizeHint();
    return {content.width(), height()};
}

void SourceRow::build() {
    // The layout differs by style (a tile and padding in glass only): a theme change builds it again.
    for (auto* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->deleteLater();
    }
    // Qt installs no new layout on a widget that already has one, so the old layout must go before
    // the QHBoxLayout below.
    delete layout();
    // These parts exist in some builds only; themeChanged tells glass from signal by whether tile_
    // is null.
    tile_ = nullptr;
    remove_ = nullptr;
    last_ = nullptr;

    const bool glass = isGlass(theme());
    // Glass rows are 54 (compact) or 64 high; signal rows are 44 either way.
    setFixedHeight(glass ? (compact_ ? 54 : 64) : 44);
    auto* row = new QHBoxLayout(this);
    // A row that takes focus keeps its texts clear of the ring.
    const int side = glass ? 12 : (onRemove_ ? focusClearance : 0);
    row->setContentsMargins(side, 0, side, 0);
    row->setSpacing(12);
    if (glass) {
        tile_ = new IconTile(qtext(sourceIconName(source_)), std::nullopt, compact_ ? 36 : 40, this);
        row->addWidget(tile_, 0, Qt::AlignVCenter);
    }
    name_ = new OLText(qtext(sourceName(source_)), OLTextStyle::bodyStrong, OLColor::textPrimary, this);
    name_->setMaxLines(1);
    status_ = new OLText({}, OLTextStyle::caption, OLColor::textMuted, this);
    status_->setMaxLines(1);
    // Middle elision keeps both ends of a long status line readable.
    status_->setElideMode(Qt::ElideMiddle);
    // Both stacks sit at the middle of the fixed-height row.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch(1);
    texts->addWidget(name_);
    texts->addWidget(status_);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    row->addSpacing(8);

    size_ = new OLText({}, OLTextStyle::mono, OLColor::textSecondary, this);
    size_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    auto* figures = new QVBoxLayout;
    figures->setSpacing(2);
    figures->addStretch(1);
    figures->addWidget(size_, 0, Qt::AlignRight);
    // Compact rows have no last-backup text, so last_ stays null and refresh skips it.
    if (!compact_) {
        last_ = new OLText({}, OLTextStyle::caption, OLColor::textMuted, this);
        last_->setAlignment(Qt::AlignRight | Qt::AlignTop);
        figures->addWidget(last_, 0, Qt::AlignRight);
    }
    figures->addStretch(1);
    row->addLayout(figures);

    if (onRemove_) {
        remove_ = new OLIconButton(QStringLiteral("icon-trash"),
                                   QStringLiteral("Stop backing up ") + name_->text(), 30, this);
        // The button and the "Stop backing up…" item run the same callback.
        remove_->setAction([this] { onRemove_(); });
        row->addWidget(remove_, 0, Qt::AlignVCenter);
    }
    // The texts just made are empty: refresh fills them from the model.
    refresh();
}

void SourceRow::refresh() {
    const SourceStats stats = app_.sourceStats(source_.id);
    const auto availability = availabilityOf(app_, source_.id);
    // problem_ is set only for a listed source whose kind is not available, while the warning tone
    // below follows any entry in the map.
    problem_ = availability && availability->kind != BackupSource::Availability::Kind::available
                   ? std::optional(availability->kind)
                   : std::nullopt;
    fileCount_ = stats.count;
    status_->setText(qtext(sourceStatusLine(source_, availability, stats.count)));
    status_->setColor(availability ? OLColor::toneWarning : OLColor::textMuted);
    if (tile_) {
        tile_->setTint(availability ? std::optional(OLColor::toneWarning) : std::nullopt);
    }
    size_->setText(byteText(stats.bytes));
    if (last_) {
        // The text is hidden rather than emptied when there is no backup time;
        // accessibleDescription checks isHidden().
        last_->setVisible(stats.lastBackedUpAt.has_value());
        if (stats.lastBackedUpAt) {
            last_->setText(qtext(formatLogTimestamp(fromSeconds(*stats.lastBackedUpAt), app_.now())));
        }
    }
    // Runs after every text is set, since accessibleDescription reads these texts back.
    olAccessibleUpdate(this);
}

OLAccessibleDescription SourceRow::accessibleDescription() const {
    OLAccessibleDescription description;
    if (!onRemove_) {
        // A compact row is no control: its texts read as they stand.
        description.role = QAccessible::Client;
        return description;
    }
    // What the row shows, in words a listener takes apart: "Desktop, 62 files, 452.3 MB, backed up Today
    // 04:41"; a folder that can't be backed up ends with why ("…, not found, backups kept").
    QStringList parts{name_->text()};
    // A source that can't be backed up gives no file count; its reason takes that place at the
    // end.
    if (!problem_) {
        parts << countOf(fileCount_, "file", "files");
    }
    parts << size_->text();
    if (last_ && !last_->isHidden()) {
        parts << QStringLiteral("backed up ") + last_->text();
    }
    if (problem_) {
        // Each " · " piece of the status line becomes its own comma-separated part: "Not found ·
        // backups kept" gives two parts.
        QStringList why = status_->text().split(QStringLiteral(" \u00b7 "));
        // A sentence's first word goes lower-case inside the name; a drive's name keeps its case.
        if (*problem_ != BackupSource::Availability::Kind::driveDisconnected && !why.front().isEmpty()) {
            why.front()[0] = why.front()[0].toLower();
        }
        parts << why;
    }
    description.role = QAccessible::Button;
    description.name = parts.join(QStringLiteral(", "));
    return description;
}

// Acts only for rows with a remove callback, matching hasAccessiblePress().
void SourceRow::accessiblePress() {
    if (onRemove_) {
        app_.revealInFiles(std::filesystem::path(source_.path));
    }
}

// A removable row folds its texts into its own name, so only the remove button is left to read as
// a child.
std::vector<QWidget*> SourceRow::accessibleChildWidgets() const {
    if (onRemove_) {
        return {remove_};
    }
    return olReadChildWidgets(this);
}

void SourceRow::themeChanged(const OLTheme& theme) {
    const bool glass = isGlass(theme);
    // Only a switch between glass and signal changes the layout; other theme changes go straight
    // to the base class.
    if (glass != (tile_ != nullptr)) {
        // Not while the theme change is still being sent to the children that go.
        QMetaObject::invokeMethod(this, &SourceRow::build, Qt::QueuedConnection);
    }
    OLWidget::themeChanged(theme);
}

QMenu* SourceRow::makeMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    // The row is the lambdas' context, so these actions stop working if the row is destroyed while
    // the menu is open.
    menu->addAction(QStringLiteral("Show in Files"), this,
                    [this] { app_.revealInFiles(std::filesystem::path(source_.path)); });
    if (onRemove_) {
        menu->addAction(QStringLiteral("Stop backing up…"), this, [this] { onRemove_(); });
    }
    return menu;
}

void SourceRow::openMenu(const QPoint& global, bool fromKeyboard) {
    QMenu* menu = makeMenu(this);
    // Each opening makes a new menu; this deletes it once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Opened by a key, the first item is active, so Return runs it at once.
    menu->popup(global, fromKeyboard ? menu->actions().value(0) : nullptr);
    if (fromKeyboard) {
        menu->setActiveAction(menu->actions().value(0));
    }
}

void SourceRow::contextMenuEvent(QContextMenuEvent* event) {
    openMenu(event->globalPos(), event->reason() == QContextMenuEvent::Keyboard);
}

void SourceRow::keyPressEvent(QKeyEvent* event) {
    // Rows without a remove callback, and key presses not aimed at the row, keep the base
    // handling.
    if (!onRemove_ || !hasFocus()) {
        OLWidget::keyPressEvent(event);
        return;
    }
    // The keypad flag is dropped, so keypad Enter counts as unmodified.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool menuKey = event->key() == Qt::Key_Menu && modifiers == Qt::NoModifier;
    const bool shiftF10 = event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier;
    if (menuKey || shiftF10) {
        // The menu opens at the row's bottom edge, inset by the same clearance as the texts.
        openMenu(mapToGlobal(QPoint(focusClearance, height())), true);
        return;
    }
    const bool activate =
        event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    // Return, Enter or Space with a modifier, such as Shift+Space, falls through to the base
    // handler.
    if (activate && modifiers == Qt::NoModifier) {
        app_.revealInFiles(std::filesystem::path(source_.path));
        return;
    }
    OLWidget::keyPressEvent(event);
}

void SourceRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isGlass(theme())) {
        // Glass: a 16-radius rounded fill, at 0.35 opacity for compact rows and 0.5 for regular
        // ones.
        painter.fillPath(continuousRect(QRectF(rect()), 16),
                         OLColor::background.opacity(compact_ ? 0.35 : 0.5).qcolor());
    } else {
        // Signal: a single-pixel hairline along the bottom edge.
        painter.fillRect(QRect(0, height() - 1, width(), 1), OLColor::hairline.qcolor());
    }
    if (showsFocusRing()) {
        // In glass the ring follows the fill's 16 radius.
        drawFocusRing(painter, QRectF(rect()), isGlass(theme()) ? 16 : radiusSmall(theme()));
    }
}

} // namespace keldra
