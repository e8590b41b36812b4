/*
 * A sidebar button for one AppSection, with an icon and a one-line title in a row, whose click
 * calls goToSection. Its look comes from whether the model's current section equals section_.
 * restyle recolours and reweights the icon and title and reruns on sectionChanged and on
 * theme-change events, while paintEvent draws the rounded fill. The accessible description passes
 * the button's text and that same selected test to the shared section-button description.
 */
#include "screens/chrome/SidebarItem.h"

#include "app/model/AppModelView.h"
#include "design/icon/OLIcon.h"
#include "design/shape/ContinuousRect.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLSpace.h"
#include "design/theme/OLThemeValues.h"
#include "design/theme/ThemeScope.h"
#include "screens/chrome/Navigation.h"
#include "screens/shell/SectionNames.h"

#include <QHBoxLayout>
#include <QPainter>

namespace keldra {

SidebarItem::SidebarItem(AppModelView& app, AppSection section, QWidget* parent)
    : PlainButton(parent), app_(app), section_(section),
      icon_(new OLIcon(sectionIconName(section), 16, this)),
      title_(
          new OLText(sectionTitle(section), OLTextStyle::body.withSize(13.5), OLColor::textSecondary, this)) {
    // The button text matches the visible title and is the name accessibleDescription hands on.
    setText(sectionTitle(section));
    setFixedHeight(static_cast<int>(OLSize::controlHeight));
    title_->setMaxLines(1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(12);
    layout->addWidget(icon_, 0, Qt::AlignVCenter);
    layout->addWidget(title_, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    // goToSection writes only when the section differs, so a click on the current page changes
    // nothing.
    setAction([this] { goToSection(app_, section_); });
    // Every item listens, so one section change restyles both the item losing the selection and
    // the one gaining it.
    connect(&app_, &AppModelView::sectionChanged, this, &SidebarItem::restyle);
    restyle();
}

bool SidebarItem::isSelected() const {
    return app_.section() == section_;
}

void SidebarItem::restyle() {
    const bool selected = isSelected();
    // The accent depends on the theme found for this widget, which is why a theme change must
    // rerun restyle too.
    icon_->setColor(selected ? accentColor(olTheme(this)) : OLColor::textSecondary);
    title_->setStyle(OLTextStyle::body.withSize(13.5).withWeight(selected ? OLFontWeight::semibold
                                                                          : OLFontWeight::regular));
    title_->setColor(selected ? OLColor::textPrimary : OLColor::textSecondary);
    olAccessibleUpdate(this);
    update();
}

OLAccessibleDescription SidebarItem::accessibleDescription() const {
    return sectionButtonDescription(text(), isSelected());
}

bool SidebarItem::event(QEvent* event) {
    // The event is handled here and still passed on to the base class.
    if (event->type() == OLThemeChangeEvent::eventType()) {
        restyle();
    }
    return PlainButton::event(event);
}

void SidebarItem::paintEvent(QPaintEvent*) {
    const bool selected = isSelected();
    // Neither selected nor hovered: nothing is painted and the sidebar's own background shows
    // through.
    if (!selected && !isHovered()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Corner radius 8; under the pointer alone the fill is the surface colour at half opacity.
    painter.fillPath(continuousRect(QRectF(rect()), 8),
                     (selected ? OLColor::surface : OLColor::surface.opacity(0.5)).qcolor());
}

} // namespace keldra
