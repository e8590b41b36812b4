#pragma once
// A vertical list of rows under a 1 px rule, as the data list and the run log draw it. A subclass makes or
// updates its rows when the data changes.

#include <QWidget>

class QVBoxLayout;

namespace keldra {

class RuledList : public QWidget {
    Q_OBJECT
public:
    explicit RuledList(QWidget* parent = nullptr);

    // The row widgets in order.
    QList<QWidget*> rowWidgets() const;

protected:
    void clearRows();
    void addRow(QWidget* row);
    void insertRow(int index, QWidget* row);
    // Moves the row at `from` to `to`, as it is.
    void moveRow(int from, int to);
    // Deletes the row at `index`.
    void removeRow(int index);
    void paintEvent(QPaintEvent* event) override;

private:
    // Puts the row at `index` before the row below it among the widget's children.
    void readInPlace(int index);

    QVBoxLayout* layout_;
};

} // namespace keldra
