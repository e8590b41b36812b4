/*
 * A square tile of fixed size with a rounded, raised surface and a centred icon tinted with either
 * its own colour or the theme's accent. It is hidden from accessibility.
 */
#include "design/layout/IconTile.h"

#include "design/icon/OLIcon.h"
#include "design/shape/ContinuousRect.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"
#include "design/theme/ThemeScope.h"

#include <QPainter>
#include <cmath>

namespace keldra {

IconTile::IconTile(QString icon, std::optional<OLRgba> tint, double size, QWidget* parent)
    : OLWidget(parent), icon_(std::move(icon)), tint_(tint), size_(size) {
    // The size is rounded up, so fractional sizes still fit the tile drawn at `size_`.
    const int side = static_cast<int>(std::ceil(size_));
    setFixedSize(side, side);
    // A picture: the row or the control around it carries the words.
    olHideFromAccessibility(this);
}

void IconTile::setIcon(const QString& icon) {
    icon_ = icon;
    update();
}

void IconTile::setTint(std::optional<OLRgba> tint) {
    tint_ = tint;
    update();
}

OLRgba IconTile::iconColor() const {
    // With no tint set, the colour is read from the current theme at each paint, so it follows
    // theme changes.
    return tint_.value_or(accentColor(olTheme(this)));
}

QSize IconTile::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_));
    return {side, side};
}

void IconTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0, 0, size_, size_);
    fillContinuousRect(p, tile, radiusSmall(olTheme(this)), OLColor::surfaceRaised.qcolor());
    // The icon is drawn at `iconSize()` in the centre of the tile, over the surface fill.
    const double icon = iconSize();
    olDrawIcon(p, QRectF(tile.center().x() - icon / 2, tile.center().y() - icon / 2, icon, icon), icon_,
               iconColor().qcolor());
}

} // namespace keldra
