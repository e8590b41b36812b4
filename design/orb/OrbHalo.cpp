/*
 * Draws a protected orb's glow as a widget in the orb's parent, stacked under the orb, plus one
 * HaloLayer in each further ancestor for the parts that parent clips away. setGlow stores the
 * size, colour and whether to glow, drops the cached image when size or colour change, and calls
 * follow. The event filter on the orb and on each ancestor in the climbed chain also calls follow.
 * follow places this widget, climbs ancestors while the glow does not fit, reuses or remakes one
 * layer per level, hides the rest and re-watches the chain. The image and its reach are built
 * lazily in image() for the current pixel ratio.
 */
#include "design/orb/OrbHalo.h"

#include "design/orb/HaloImage.h"
#include "design/theme/OLSpace.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <cmath>

namespace keldra {

namespace {

// The glow image is made for a disc 1.15 times the orb's diameter; a 100-unit orb gets a 115-unit
// disc.
constexpr double haloScale = 1.15;
// The blur at the reference size OLSize::orb; blur() scales it linearly with the orb's size.
constexpr double haloBlur = 45;

void drawCentred(QPainter& painter, const QImage& image, QPointF centre) {
    // The image's pixel size over its pixel ratio gives its logical size: 200×200 px at ratio 2 is
    // 100×100, drawn from the centre minus (50, 50).
    const QSizeF logical = QSizeF(image.size()) / image.devicePixelRatio();
    painter.drawImage(centre - QPointF(logical.width() / 2, logical.height() / 2), image);
}

// Where a glow stops climbing: a window, or the page a scroll area moves (its viewport cuts it only as
// far as the page is scrolled).
bool endsTheClimb(const QWidget* widget) {
    if (widget->isWindow()) {
        return true;
    }
    const QWidget* parent = widget->parentWidget();
    // A widget whose parent is a scroll area's viewport is the page that area moves.
    const auto* area = parent ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
    return area && area->viewport() == parent;
}

} // namespace

// One outer layer: the glow within its parent, less the rectangle the layer below draws in.
class HaloLayer final : public QWidget {
public:
    explicit HaloLayer(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    void set(const QImage& image, QPointF centre, const QRect& inner) {
        // Repaints only when the image (by cache key), centre or inner rectangle change, so follow
        // can call this on every move without needless repaints.
        if (centre != centre_ || inner != inner_ || image.cacheKey() != image_.cacheKey()) {
            image_ = image;
            centre_ = centre;
            inner_ = inner;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The inner rectangle is where the layer below already draws; clipping it out keeps the
        // translucent glow from being drawn twice there.
        painter.setClipRegion(QRegion(rect()).subtracted(QRegion(inner_)));
        drawCentred(painter, image_, centre_);
    }

private:
    QImage image_;
    QPointF centre_;
    QRect inner_;
};

// Hidden until follow finds the orb shown with a parent; the filter on the orb makes its moves,
// resizes, visibility, reparenting and stacking call follow.
OrbHalo::OrbHalo(QWidget& orb) : QWidget(orb.parentWidget()), orb_(&orb) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    orb.installEventFilter(this);
}

OrbHalo::~OrbHalo() {
    // The outer layers live in ancestors, which may outlive this glow.
    for (const QPointer<HaloLayer>& layer : outer_) {
        delete layer.data();
    }
}

void OrbHalo::setGlow(double orbSize, const QColor& color, bool glows) {
    // Only a new size or colour drops the image; glows_ is set and follow runs on every call, so a
    // call also repositions or hides the glow.
    if (orbSize != orbSize_ || color != color_) {
        orbSize_ = orbSize;
        color_ = color;
        image_ = QImage();
        update();
    }
    glows_ = glows;
    follow();
}

double OrbHalo::reach() const {
    // Called for its side effect: building the image is what sets reach_.
    image();
    return reach_;
}

std::vector<QWidget*> OrbHalo::outerLayers() const {
    std::vector<QWidget*> layers;
    for (const QPointer<HaloLayer>& layer : outer_) {
        // Deleted layers are skipped, and hidden ones, which follow keeps for reuse, are left out.
        if (layer && layer->isVisible()) {
            layers.push_back(layer);
        }
    }
    return layers;
}

double OrbHalo::blur() const {
    return haloBlur * orbSize_ / OLSize::orb;
}

const QImage& OrbHalo::image() const {
    const double dpr = devicePixelRatioF();
    // Rebuilt when there is no image yet or the pixel ratio changed, as on a move to another
    // screen.
    if (image_.isNull() || image_.devicePixelRatio() != dpr) {
        image_ = haloImage(orbSize_ * haloScale, blur(), color_, dpr);
        // The blur's far tail rounds to nothing: the glow reaches as far as its first drawn pixel across
        // the middle row.
        const int middle = image_.height() / 2;
        int first = 0;
        while (first < image_.width() / 2 && qAlpha(image_.pixel(first, middle)) == 0) {
            ++first;
        }
        // With the image 300 px wide at ratio 2 and the first drawn pixel at 20, the glow spans
        // (150 − 20) / 2 = 65 units from the centre; less half a 100-unit orb, the reach is 15. It
        // never goes below 0.
        reach_ = std::max(0.0, (image_.width() / 2.0 - first) / dpr - orbSize_ / 2);
    }
    return image_;
}

bool OrbHalo::eventFilter(QObject* watched, QEvent* event) {
    const bool ancestor =
        std::any_of(watched_.begin(), watched_.end(), [watched](const auto& w) { return w == watched; });
    // One filter serves both the orb and the watched ancestors; the event is never consumed.
    if (watched == orb_ || ancestor) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OrbHalo::hideOuterLayers(std::size_t from) {
    for (std::size_t i = from; i < outer_.size(); ++i) {
        if (outer_[i]) {
            // Hidden, not deleted, so a later pass can reuse the layer.
            outer_[i]->hide();
        }
    }
}

void OrbHalo::watch(const std::vector<QWidget*>& chain) {
    for (const QPointer<QWidget>& widget : watched_) {
        // Ancestors no longer in the chain stop being watched; those already watched are not
        // installed again.
        if (widget && std::find(chain.begin(), chain.end(), widget.data()) == chain.end()) {
            widget->removeEventFilter(this);
        }
    }
    std::vector<QPointer<QWidget>> next;
    for (QWidget* widget : chain) {
        if (std::find(watched_.begin(), watched_.end(), widget) == watched_.end()) {
            widget->installEventFilter(this);
        }
        next.emplace_back(widget);
    }
    watched_ = std::move(next);
}

void OrbHalo::follow() {
    // Stacking a layer sends its parent a ZOrderChange of its own; one pass at a time.
    if (following_) {
        return;
    }
    following_ = true;
    // With any condition unmet, every layer hides and ancestors stop being watched; the orb itself
    // stays watched so a later show brings the glow back.
    if (!orb_ || !glows_ || !orb_->parentWidget() || !orb_->isVisible()) {
        hide();
        hideOuterLayers(0);
        watch({});
        following_ = false;
        return;
    }
    QWidget* host = orb_->parentWidget();
    if (parentWidget() != host) {
        setParent(host);
    }
    // Reach rounded up to whole pixels: a reach of 14.2 gives 15 on each side.
    const int margin = static_cast<int>(std::ceil(reach()));
    // The glow's whole square and the orb's centre, in the coordinates of the layer's parent.
    QRect glow = orb_->geometry().adjusted(-margin, -margin, margin, margin);
    QPointF centre = QRectF(orb_->geometry()).center();
    // The widget is cut to its parent, so the centre is kept relative to where it lands: an orb at
    // (0, 0), 100 wide, with a 15 margin gives the glow (-15, -15) to (115, 115), cut to (0, 0) to
    // (115, 115), centre (50, 50).
    setGeometry(glow.intersected(host->rect()));
    centre_ = centre - QPointF(pos());
    stackUnder(orb_);
    show();
    update();

    std::vector<QWidget*> chain;
    std::size_t level = 0;
    QWidget* child = host;
    // Each step moves the glow's square and the orb's centre into the next parent's coordinates;
    // `inner`, the child's geometry there, is what the layers below already cover.
    while (!host->rect().contains(glow) && !endsTheClimb(host) && host->parentWidget()) {
        const QRect inner = host->geometry();
        glow.translate(host->pos());
        centre += QPointF(host->pos());
        child = host;
        host = host->parentWidget();
        chain.push_back(child);
        if (level == outer_.size()) {
            outer_.emplace_back();
        }
        QPointer<HaloLayer>& layer = outer_[level];
        // A layer is remade when it was deleted or its parent is no longer this level's host, as
        // after the orb is reparented.
        if (!layer || layer->parentWidget() != host) {
            delete layer.data();
            layer = new HaloLayer(host);
        }
        layer->setGeometry(glow.intersected(host->rect()));
        layer->set(image(), centre - QPointF(layer->pos()), inner.translated(-layer->pos()));
        // Stacked under the branch that holds the orb; its clip already keeps it out of that
        // branch's rectangle.
        layer->stackUnder(child);
        layer->show();
        ++level;
    }
    // Layers left over from an earlier, deeper climb are hidden.
    hideOuterLayers(level);
    watch(chain);
    following_ = false;
}

void OrbHalo::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawCentred(painter, image(), centre_);
}

} // namespace keldra
