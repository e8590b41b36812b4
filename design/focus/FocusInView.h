#pragma once
// A control that takes focus is scrolled wholly into view, ring included, in every scroll area it stands
// in (the nearest first, then each one around it), however focus reached it: Tab, a command, focus carried
// on from a rebuilt row. It is done again once the window has laid out what the focus change rebuilt, so
// a detail that grows under the control does not leave it cut off. A control taller than the view shows
// its top.

#include <QObject>
#include <QPointer>

class QWidget;

namespace keldra {

// Scrolls `focused` (or the field it is the inner editor of) wholly into view in each of its scroll areas.
void revealFocused(QWidget* focused);

// Does revealFocused for every control that takes focus in the window it is a child of. Focus that only
// comes back with the window (from another window, a dialog or a menu) leaves the view where the user
// scrolled it.
class FocusInView final : public QObject {
    Q_OBJECT
public:
    explicit FocusInView(QWidget* window);
    ~FocusInView() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focused(QWidget* now);

    QWidget* window_;
    QPointer<QWidget> pending_;
};

} // namespace keldra
