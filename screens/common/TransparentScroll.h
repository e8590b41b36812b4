#pragma once
// A vertical scroll area over the page's own background (no frame, no fill), its content as wide as the
// viewport.

#include <QScrollArea>

namespace keldra {

// The room between a scroll bar and the content beside it.
inline constexpr int scrollBarClearance = 8;

class TransparentScroll : public QScrollArea {
    Q_OBJECT
public:
    explicit TransparentScroll(QWidget* content, QWidget* parent = nullptr);

    // While the scroll bar shows, the content ends `gap` pixels before it, so no value touches it.
    void keepClearOfScrollBar(int gap);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateClearance();

    int clearance_ = 0;
};

} // namespace keldra
