/*
 * Shows an auth screen's heading and an optional subtitle, choosing the heading's wording and look
 * by theme. Two heading texts are kept. Under a glass theme the glass text is shown in the display
 * style and primary colour, over as many lines as it needs. Otherwise the signal text is shown in
 * a heavy accent style on one line that may shrink. applyTheme picks between them, and setHeading
 * calls it so that a new text shows at once.
 */
#include "onboarding/auth/AuthTitle.h"

#include "design/text/OLFont.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"

#include <QAccessible>
#include <QLabel>
#include <QVBoxLayout>

namespace keldra {

namespace {

constexpr OLTextStyle signalHeading{
    AuthTitle::signalSize,          OLFontWeight::heavy, 1.2, -3.0 / AuthTitle::signalSize, false, false,
    OLRelativeTextStyle::largeTitle};

} // namespace

AuthTitle::AuthTitle(QString glass, QString signal, std::optional<QString> subtitle, QWidget* parent)
    : OLWidget(parent), glass_(std::move(glass)), signal_(std::move(signal)), heading_(new OLText(this)),
      subtitle_(new QLabel(this)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    stack->addWidget(heading_);
    stack->addWidget(subtitle_);
    heading_->setAccessibleName(glass_);
    heading_->setHeading(true);

    // Data-free fixed text, but shown as plain text like everything else; the user may select and copy it.
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setWordWrap(true);
    subtitle_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    subtitle_->setFont(olFont(OLTextStyle::body));
    QPalette palette = subtitle_->palette();
    palette.setColor(QPalette::WindowText, OLColor::textSecondary.qcolor());
    palette.setColor(QPalette::Text, OLColor::textSecondary.qcolor());
    subtitle_->setPalette(palette);
    subtitle_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    setSubtitle(std::move(subtitle));
    AuthTitle::applyTheme(theme());
}

void AuthTitle::setHeading(QString glass, QString signal) {
    glass_ = std::move(glass);
    signal_ = std::move(signal);
    // Reapplying the theme is what puts the new text on screen; storing it alone changes nothing
    // visible.
    applyTheme(theme());
}

void AuthTitle::setSubtitle(std::optional<QString> subtitle) {
    // No subtitle: no empty row under the heading.
    subtitle_->setVisible(subtitle.has_value());
    // Visibility alone tells whether a subtitle is set, which subtitle() relies on.
    subtitle_->setText(subtitle.value_or(QString()));
}

QLabel* AuthTitle::subtitle() const {
    // Returns null while no subtitle is set.
    return subtitle_->isHidden() ? nullptr : subtitle_;
}

void AuthTitle::applyTheme(const OLTheme& theme) {
    if (isGlass(theme)) {
        heading_->setText(glass_);
        heading_->setStyle(OLTextStyle::display);
        heading_->setColor(OLColor::textPrimary);
        heading_->setMaxLines(0);
        heading_->setMinimumScale(1);
    } else {
        heading_->setText(signal_);
        heading_->setStyle(signalHeading);
        heading_->setColor(accentColor(theme));
        heading_->setMaxLines(1);
        // Under the signal style, a heading too wide for one line shrinks down to
        // signalMinimumScale instead of wrapping.
        heading_->setMinimumScale(signalMinimumScale);
    }
    // The accessible name follows the shown text, so screen readers hear the same wording under
    // either theme; this replaces the glass name set in the constructor.
    heading_->setAccessibleName(heading_->text());
}

} // namespace keldra
