/*
 * Builds the delete link shown at the foot of the restore detail card. It is a text-only button
 * drawn in the error colour and sized to its text plus room for the focus ring. fillDeleteLink
 * adds it only when the model has a selection. It takes its title from the deleting state and the
 * source, is disabled while a delete or restore runs, and takes the pressed callback as its
 * action.
 */
#include "screens/restore/RestoreDeleteLink.h"

#include "design/button/OLAbstractButton.h"
#include "design/focus/FocusRing.h"
#include "design/text/OLFont.h"
#include "design/theme/OLColor.h"
#include "screens/restore/RestoreTexts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace keldra {

namespace {

// The link's own text style. It is used both to measure in sizeHint and to draw in paintEvent, so
// the two agree.
constexpr OLTextStyle deleteStyle{12.5,  OLFontWeight::medium,        1.2, 0, false,
                                  false, OLRelativeTextStyle::caption};

// Room each side of the text for the focus ring and a gap, so the ring never crosses a letter.
constexpr int ringRoom = static_cast<int>(focusRingWidth) + 3;

class DeleteLink final : public OLAbstractButton {
public:
    explicit DeleteLink(const QString& title, QWidget* parent = nullptr) : OLAbstractButton(parent) {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        setFocusRingOver(true);
    }
    // The width is the rounded-up text advance plus ringRoom on each side. The height is the
    // font's line height plus 6.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(olFont(deleteStyle));
        return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 2 * ringRoom,
                     static_cast<int>(std::ceil(metrics.height())) + 6);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(olFont(deleteStyle));
        QColor color = OLColor::textError.qcolor();
        // When disabled, the link keeps the error hue at 45% opacity instead of switching to
        // another colour.
        if (!isEnabled()) {
            color.setAlphaF(0.45);
        }
        painter.setPen(color);
        // The drawing rectangle is inset by ringRoom on both sides, matching the room sizeHint
        // adds.
        painter.drawText(rect().adjusted(ringRoom, 0, -ringRoom, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         text());
    }
};

} // namespace

// With no model or no selection, nothing is added and false is returned, so the caller's part
// hides.
bool fillDeleteLink(QVBoxLayout* stack, const RestoreDetailSource& source, std::function<void()> pressed) {
    RestoreModel* model = source.model;
    if (!model || !model->selection()) {
        return false;
    }
    // The listed source is preferred for the title when the model has one; otherwise the
    // configured source is used.
    auto* button = new DeleteLink(deleteButtonTitle(
        model->isDeleting(), model->listedSource() ? model->listedSource() : model->source()));
    button->setObjectName(QStringLiteral("deleteButton"));
    // Disabled during a delete or a restore. The card rebuilds this part when either state
    // changes, which enables it again.
    button->setEnabled(!model->isDeleting() && !model->isRestoring());
    button->setAction(std::move(pressed));
    stack->addWidget(button);
    return true;
}

} // namespace keldra
