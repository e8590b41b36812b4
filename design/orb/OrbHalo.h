#pragma once
// The glow of a protected orb. It lives beside the orb, in the orb's parent and stacked under it, so it can
// reach past the orb's own rectangle; it follows the orb's place, visibility, parent and stacking itself.
//
// A parent cuts what its children draw at its edges, so where the orb's parent is smaller than the glow,
// the rest is drawn by further layers, one in each ancestor up to the first that holds the whole glow (or
// the page of a scroll area, or the window): each stacked just under the branch that holds the orb, so a
// card's background lies under the glow, and each drawing only what the layer below could not.

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace keldra {

class HaloLayer;

class OrbHalo final : public QWidget {
public:
    // Follows `orb`, which must have a parent to draw in.
    explicit OrbHalo(QWidget& orb);
    ~OrbHalo() override;

    // The glow around an orb of `orbSize` in `color`; shown only while `glows` and the orb is on screen.
    void setGlow(double orbSize, const QColor& color, bool glows);
    // How far the glow reaches beyond the orb's round area: as far as it draws anything.
    double reach() const;
    // The layers in the ancestors that draw what the orb's parent cannot hold, innermost first.
    std::vector<QWidget*> outerLayers() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double blur() const;
    const QImage& image() const;
    void follow();
    void watch(const std::vector<QWidget*>& chain);
    void hideOuterLayers(std::size_t from);

    QPointer<QWidget> orb_;
    double orbSize_ = 0;
    QColor color_;
    bool glows_ = false;
    mutable QImage image_;
    mutable double reach_ = 0;
    // The orb's centre in this widget.
    QPointF centre_;
    std::vector<QPointer<HaloLayer>> outer_;
    std::vector<QPointer<QWidget>> watched_;
    bool following_ = false;
};

} // namespace keldra
