/*
 * One sidebar row per backup source: a tinted icon, the source name, and a short count at the
 * right. A click on any row goes to the backups section, whichever source it shows. refresh
 * recomputes the tint, the count text and the button's text from the model's unavailable set and
 * per-source stats. It runs again when index figures or unavailable sources change and on theme
 * changes.
 */
#include "screens/chrome/SidebarSourceRow.h"

#include "app/model/AppModelView.h"
#include "design/icon/OLIcon.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"
#include "design/theme/ThemeScope.h"
#include "design/update/Refresh.h"
#include "screens/chrome/Navigation.h"
#include "screens/presentation/ScreenFormats.h"
#include "screens/presentation/SourcePresentation.h"

#include <QHBoxLayout>

namespace keldra {

SidebarSourceRow::SidebarSourceRow(AppModelView& app, BackupSource source, QWidget* parent)
    : PlainButton(parent), app_(app), source_(std::move(source)),
      icon_(new OLIcon(qtext(sourceIconName(source_)), 14, this)),
      name_(new OLText(qtext(sourceName(source_)), OLTextStyle::callout, OLColor::textPrimary, this)),
      count_(new OLText({}, OLTextStyle::mono, OLColor::textMuted, this)) {
    setFixedHeight(30);
    name_->setMaxLines(1);
    count_->setMaxLines(1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(10);
    layout->addWidget(icon_, 0, Qt::AlignVCenter);
    // Only the name has stretch factor 1, so it takes the spare width while the icon and count
    // keep their size.
    layout->addWidget(name_, 1, Qt::AlignVCenter);
    layout->addSpacing(4);
    layout->addWidget(count_, 0, Qt::AlignVCenter);
    setAction([this] { goToSection(app_, AppSection::backups); });
    connectEach(&app_, {&AppModelView::indexFiguresChanged, &AppModelView::unavailableSourcesChanged}, this,
                &SidebarSourceRow::refresh);
    refresh();
}

void SidebarSourceRow::refresh() {
    // A source in the unavailable set shows "off" in the warning tone in place of its file count.
    const bool unavailable = app_.unavailableSources().contains(source_.id);
    const OLRgba tone = unavailable ? OLColor::toneWarning : accentColor(olTheme(this));
    icon_->setColor(tone);
    count_->setText(unavailable ? QStringLiteral("off")
                                : keldra::countText(app_.sourceStats(source_.id).count));
    count_->setColor(unavailable ? OLColor::toneWarning : OLColor::textMuted);
    // A reader hears the whole row, as it is seen: "Desktop, 86", "Desktop, off".
    setText(name_->text() + QStringLiteral(", ") + count_->text());
}

bool SidebarSourceRow::event(QEvent* event) {
    // The accent used for an available source depends on the theme, so a theme change recolours
    // the row.
    if (event->type() == OLThemeChangeEvent::eventType()) {
        refresh();
    }
    return PlainButton::event(event);
}

} // namespace keldra
