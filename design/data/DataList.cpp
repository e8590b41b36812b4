/*
 * Builds one row per DataRowModel inside a RuledList: a muted label on the left and a
 * right-aligned mono value on the right, with an empty value drawn as a dash. setRows rebuilds
 * every row only when the count changes; otherwise each existing row gets its new model in place.
 * A row's context menu and its accessible press both come from makeRowMenu, whose first action
 * copies the stored value. Each row keeps its index into rows_, so rows_ and the row widgets must
 * stay in step.
 */
#include "design/data/DataList.h"

#include "design/access/OLAccessibleControl.h"
#include "design/status/ToneColors.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace keldra {

namespace {

// A tone picks its text color; no tone gives primary text.
OLRgba valueColor(std::optional<StatusTone> tone) {
    return tone ? toneTextColor(*tone) : OLColor::textPrimary;
}

QString shownValue(const QString& value) {
    // Only the display gets the em dash; the model, the menu and the clipboard keep the empty
    // string.
    return value.isEmpty() ? QStringLiteral("\u2014") : value;
}

class DataListRow : public QWidget, public OLAccessibleControl {
public:
    DataListRow(const DataList* list, int index, const DataRowModel& row, double height, QWidget* parent)
        : QWidget(parent), list_(list), index_(index), row_(row) {
        setFixedHeight(static_cast<int>(std::round(height)));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // Stack spacing 12 on both sides of a spacer of at least 8.
        layout->setSpacing(0);
        label_ = new OLText(row.label, OLTextStyle::eyebrow, OLColor::textMuted, this);
        auto* label = label_;
        label->setMaxLines(1);
        value_ = new OLText(shownValue(row.value), OLTextStyle::mono, valueColor(row.tone), this);
        auto* value = value_;
        value->setMaxLines(1);
        value->setElideMode(Qt::ElideMiddle);
        // Two figures in one value lose whole numbers, never part of one.
        value->setKeepsNumbersWhole(true);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Ignored lets the value shrink below its text width so it elides, while the Fixed label
        // never gives up width.
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        layout->addWidget(label, 0, Qt::AlignVCenter);
        // One fixed gap of 32 px, which never grows; the value's stretch of 1 takes every spare
        // pixel.
        layout->addSpacing(12 + 8 + 12);
        layout->addWidget(value, 1, Qt::AlignVCenter);
    }

    // The same row with other data: a reader that is on it stays there and hears what changed.
    void setRow(const DataRowModel& row) {
        // An equal model sends no text change and no accessibility update.
        if (row == row_)
            return;
        row_ = row;
        label_->setText(row.label);
        value_->setText(shownValue(row.value));
        value_->setColor(valueColor(row.tone));
        olAccessibleUpdate(this);
    }

    void setShorterForms(std::vector<OLTextForm> forms) { value_->setShorterForms(std::move(forms)); }

    OLAccessibleDescription accessibleDescription() const override {
        OLAccessibleDescription description{QAccessible::StaticText, row_.label, shownValue(row_.value)};
        description.readsValueInName = true;
        return description;
    }
    // A screen reader's press runs the row's copy command.
    void accessiblePress() override {
        // The menu has no parent and is deleted on return; this relies on the copy action being
        // the menu's first.
        std::unique_ptr<QMenu> menu(list_->makeRowMenu(index_, nullptr));
        menu->actions().constFirst()->trigger();
    }
    bool hasAccessiblePress() const override { return true; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRectF(0, height() - 1, width(), 1), OLColor::hairline.qcolor());
    }

    void contextMenuEvent(QContextMenuEvent* event) override {
        QMenu* menu = list_->makeRowMenu(index_, this);
        // Parented to the row and deleted once it closes, so repeated right-clicks leave no menus
        // behind.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

private:
    const DataList* list_;
    int index_;
    DataRowModel row_;
    OLText* label_;
    OLText* value_;
};

} // namespace

// Only whitespace starts a word and is kept as it is: "LAST  backup" gives "Last  Backup", "x-ray"
// gives "X-ray".
QString capitalizedWords(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool wordStart = true;
    for (QChar c : text) {
        if (c.isSpace()) {
            wordStart = true;
            out.append(c);
        } else {
            out.append(wordStart ? c.toUpper() : c.toLower());
            wordStart = false;
        }
    }
    return out;
}

DataList::DataList(std::vector<DataRowModel> rows, double rowHeight, QWidget* parent)
    : RuledList(parent), rows_(std::move(rows)), rowHeight_(rowHeight) {
    rebuild();
}

void DataList::setRows(std::vector<DataRowModel> rows) {
    if (rows == rows_)
        return;
    // Taken before the move, while rows_ still holds the old rows.
    const bool sameCount = rows.size() == rows_.size();
    rows_ = std::move(rows);
    if (!sameCount)
        return rebuild();
    // Rows are updated in place, not made anew on every change (a progress tick changes one value).
    const QList<QWidget*> widgets = rowWidgets();
    for (qsizetype i = 0; i < widgets.size(); ++i)
        static_cast<DataListRow*>(widgets[i])->setRow(rows_[static_cast<size_t>(i)]);
}

void DataList::setShorterForms(int index, std::vector<OLTextForm> forms) {
    const QList<QWidget*> widgets = rowWidgets();
    // An out-of-range index does nothing; forms set here are lost when a count change rebuilds the
    // rows.
    if (index >= 0 && index < widgets.size())
        static_cast<DataListRow*>(widgets[index])->setShorterForms(std::move(forms));
}

void DataList::rebuild() {
    clearRows();
    for (size_t i = 0; i < rows_.size(); ++i)
        addRow(new DataListRow(this, static_cast<int>(i), rows_[i], rowHeight_, this));
}

QMenu* DataList::makeRowMenu(int index, QWidget* parent) const {
    auto* menu = new QMenu(parent);
    // at() throws on a bad index; the copy outlives any later setRows.
    const DataRowModel row = rows_.at(static_cast<size_t>(index));
    QString title = tr("Copy ") + capitalizedWords(row.label);
    // A label is data: an ampersand is shown, never taken as a mnemonic.
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* copy = menu->addAction(title);
    // The value is captured when the menu is made, so a later change to the row does not alter
    // what this menu copies.
    connect(copy, &QAction::triggered, menu, [value = row.value] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(value);
    });
    return menu;
}

} // namespace keldra
