/*
 * A form field made of a frameless line edit inside a frame that this widget paints. The frame
 * watches the edit's focus through an event filter and keeps the result in focused_. It then
 * repaints, so the border switches between the 2 px focus stroke and the 1 px hairline or border.
 * Callers hear of changes only through textEdited, forwarded from the edit's user edits; setText
 * writes to the edit without emitting it.
 */
#include "design/controls/OLTextField.h"

#include "design/access/ReaderEvents.h"
#include "design/controls/KitLineEdit.h"
#include "design/shape/ContinuousRect.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLSpace.h"
#include "design/theme/OLThemeValues.h"
#include "design/theme/ThemeScope.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace keldra {

namespace {
constexpr int sidePadding = 12;
}

OLTextField::OLTextField(const QString& placeholder, const QString& text, bool secure, bool mono,
                         std::function<void()> onSubmit, QWidget* parent)
    : KitFieldFrame(parent), edit_(new KitLineEdit(this)) {
    setUpKitLineEdit(edit_, mono ? OLTextStyle::mono : OLLiteralFont::field);
    olFilterReaderEvents();
    edit_->setPlaceholderText(placeholder);
    // The placeholder also names the field for a reader, so the name stays once text hides the
    // placeholder.
    edit_->setAccessibleName(placeholder);
    edit_->setText(text);
    if (secure)
        edit_->setEchoMode(QLineEdit::Password);
    // With no onSubmit, Return is left unconnected.
    if (onSubmit)
        connect(edit_, &QLineEdit::returnPressed, this, [onSubmit = std::move(onSubmit)] { onSubmit(); });
    connect(edit_, &QLineEdit::textEdited, this, &OLTextField::textEdited);
    // Without this filter focused_ would never change, and the frame would not draw its focus
    // stroke.
    edit_->installEventFilter(this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(sidePadding, 0, sidePadding, 0);
    layout->addWidget(edit_);
    // Focus given to the frame goes on into the edit, where the caret is.
    setFocusProxy(edit_);
    setFixedHeight(static_cast<int>(OLSize::fieldHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString OLTextField::text() const {
    return edit_->text();
}

void OLTextField::setText(const QString& text) {
    // QLineEdit::setText moves the cursor to the end, so setting the same value again is skipped
    // to leave the user's cursor where it was.
    if (edit_->text() != text)
        edit_->setText(text);
}

QSize OLTextField::sizeHint() const {
    return {240, static_cast<int>(OLSize::fieldHeight)};
}

QSize OLTextField::minimumSizeHint() const {
    // 12 + 12 of padding plus 40 of text gives a 64 px minimum width.
    return {2 * sidePadding + 40, static_cast<int>(OLSize::fieldHeight)};
}

bool OLTextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        focused_ = event->type() == QEvent::FocusIn;
        update();
    }
    // The base filter still runs, and its result is returned, so the focus events are not
    // swallowed here.
    return KitFieldFrame::eventFilter(watched, event);
}

void OLTextField::paintEvent(QPaintEvent*) {
    const auto theme = olTheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = rect();
    fillContinuousRect(p, frame, radiusSmall(theme), OLColor::surface.qcolor());
    if (focused_)
        strokeInside(p, frame, radiusSmall(theme), OLColor::focusRing.qcolor(), 2);
    else
        strokeInside(p, frame, radiusSmall(theme),
                     (isGlass(theme) ? OLColor::hairline : OLColor::border).qcolor(), 1);
}

} // namespace keldra
