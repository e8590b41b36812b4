#include "design/data/RuledList.h"

#include "design/theme/OLColor.h"

#include <QPainter>
#include <QVBoxLayout>

namespace keldra {

RuledList::RuledList(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    // The first row starts under the rule.
    layout_->setContentsMargins(0, 1, 0, 0);
    layout_->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QList<QWidget*> RuledList::rowWidgets() const {
    QList<QWidget*> out;
    for (int i = 0; i < layout_->count(); ++i)
        out << layout_->itemAt(i)->widget();
    return out;
}

void RuledList::clearRows() {
    while (auto* item = layout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void RuledList::addRow(QWidget* row) {
    layout_->addWidget(row);
}

void RuledList::insertRow(int index, QWidget* row) {
    layout_->insertWidget(index, row);
    readInPlace(index);
}

void RuledList::moveRow(int from, int to) {
    if (from == to)
        return;
    if (QLayoutItem* item = layout_->takeAt(from)) {
        layout_->insertItem(to, item);
        readInPlace(to);
    }
}

void RuledList::readInPlace(int index) {
    // A reader meets a widget's children in the order they were made: the row goes before the one below
    // it there too, so rows are read top to bottom as they are seen.
    if (QLayoutItem* below = layout_->itemAt(index + 1)) {
        if (QWidget* next = below->widget())
            layout_->itemAt(index)->widget()->stackUnder(next);
    }
}

void RuledList::removeRow(int index) {
    if (auto* item = layout_->takeAt(index)) {
        delete item->widget();
        delete item;
    }
}

void RuledList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRectF(0, 0, width(), 1), OLColor::border.qcolor());
}

} // namespace keldra
