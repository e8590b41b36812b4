/*
 * Draws tinted icons from SVG resources and caches them as pixmaps. `olIconPixmap` renders the
 * artwork at device resolution, floods it with the tint while keeping the artwork's alpha, and
 * stores the result under a key. `olDrawIcon` fits that pixmap into a rectangle at the painter's
 * ratio. `OLIcon` is a fixed-size, unfocusable widget that draws one icon this way.
 */
#include "design/icon/OLIcon.h"

#include "design/log/WarnOnce.h"

#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <cmath>
#include <mutex>

// Resources of a static library must be registered by hand, outside any namespace.
static void registerIconResources() {
    // `call_once` makes the registration happen once even when several threads ask for icons at
    // the same time.
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(keldra_icons); });
}

namespace keldra {
namespace {

Q_LOGGING_CATEGORY(iconLog, "keldra.design.icon")

QString resourcePath(const QString& name) {
    return QStringLiteral(":/keldra/icons/%1.svg").arg(name);
}

void warnUnknownOnce(const QString& name) {
    warnOnce(iconLog(), name, QStringLiteral("No icon named \"%1\"").arg(name));
}

} // namespace

// Registers the resources first, so every lookup, including the pixmap path, finds the compiled-in
// icons.
bool olIconExists(const QString& name) {
    registerIconResources();
    return QFile::exists(resourcePath(name));
}

QPixmap olIconPixmap(const QString& name, double size, const QColor& tint, double devicePixelRatio) {
    // A zero or negative size gives a null pixmap without touching the resources.
    if (size <= 0)
        return {};
    if (!olIconExists(name)) {
        warnUnknownOnce(name);
        return {};
    }
    // Every input that changes the pixels is in the key, so a new tint, size or ratio gets its own
    // cache entry.
    const QString key = QStringLiteral("keldra-icon:%1:%2:%3:%4")
                            .arg(name)
                            .arg(size)
                            .arg(tint.name(QColor::HexArgb))
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    QSvgRenderer renderer(resourcePath(name));
    // Example: size 16 at ratio 1.5 gives 24 device pixels, and 15.5 at 1.5 rounds up from 23.25
    // to 24.
    const int side = static_cast<int>(std::ceil(size * devicePixelRatio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QSizeF art = renderer.viewBoxF().size();
        // When the SVG declares no view box, its default size supplies the aspect ratio.
        if (art.isEmpty())
            art = QSizeF(renderer.defaultSize());
        art.scale(side, side, Qt::KeepAspectRatio);
        // Example: a 24×16 view box in a 24 px square scales to 24×16 and is offset 4 px down,
        // which centres it.
        const QRectF target((side - art.width()) / 2, (side - art.height()) / 2, art.width(), art.height());
        renderer.render(&painter, target);
        // Template rendering: the artwork's shape, the context's colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
    }
    // The ratio makes the pixmap report `size` logical pixels. The painter is closed by its scope
    // before the image is converted.
    image.setDevicePixelRatio(devicePixelRatio);
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void olDrawIcon(QPainter& painter, const QRectF& rect, const QString& name, const QColor& tint) {
    // A non-square rectangle is fitted by its shorter side.
    const double side = std::min(rect.width(), rect.height());
    // A painter with no device falls back to a ratio of 1.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = olIconPixmap(name, side, tint, ratio);
    if (pixmap.isNull())
        return;
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    // The source rectangle is the whole pixmap in device pixels, drawn into the logical target
    // square.
    painter.drawPixmap(target, pixmap, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
}

// The one name Qt's accessibility leaves out of the tree (the name of its own drawing aids).
void olHideFromAccessibility(QWidget* picture) {
    picture->setObjectName(QStringLiteral("qt_rubberband"));
}

OLIcon::OLIcon(const QString& name, double size, QWidget* parent)
    : QWidget(parent), name_(name), size_(size) {
    // The widget is fixed at the icon size rounded up, so a size of 15.5 gives a 16 px widget.
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::NoFocus);
    olHideFromAccessibility(this);
}

void OLIcon::setName(const QString& name) {
    name_ = name;
    update();
}

void OLIcon::setIconSize(double size) {
    size_ = size;
    // The size hint follows `size_`, so the fixed size must be set again after the size changes.
    setFixedSize(sizeHint());
    update();
}

void OLIcon::setColor(const OLRgba& color) {
    color_ = color;
    update();
}

QSize OLIcon::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_));
    return {side, side};
}

void OLIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    olDrawIcon(painter, QRectF(0, 0, size_, size_), name_, color_.qcolor());
}

} // namespace keldra
