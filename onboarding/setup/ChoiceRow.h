#pragma once
// One choice of the device step: a selection ring, a title and an optional subtitle on a rounded surface.
// Only the ring shows the selection; a click (or Space, Return) chooses the row. The rows of one parent are a
// group of radio buttons to the keyboard: only the chosen one is a Tab stop (each is while none is chosen),
// and the four arrows move to the row before or after and choose it, stopping at the ends.

#include "design/access/OLAccessibleControl.h"
#include "design/button/OLAbstractButton.h"

#include <vector>

namespace keldra {

class OLText;

class ChoiceRow : public OLAbstractButton, public OLAccessibleControl {
    Q_OBJECT
public:
    ChoiceRow(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QString title() const;

    OLAccessibleDescription accessibleDescription() const override;
    void accessiblePress() override { click(); }
    bool hasAccessiblePress() const override { return true; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF ringRect() const;
    // The rows of this one's group, in the order their parent's layout places them.
    std::vector<ChoiceRow*> group() const;
    void updateTabStops() const;

    OLText* title_;
    bool selected_ = false;
};

} // namespace keldra
