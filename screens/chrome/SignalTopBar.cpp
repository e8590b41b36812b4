#include "screens/chrome/SignalTopBar.h"

#include "app/model/AppModelView.h"
#include "design/access/OLAccessibleControl.h"
#include "design/brand/KeldraWordmark.h"
#include "design/button/OLButton.h"
#include "design/controls/OLSearchField.h"
#include "design/status/StatusChip.h"
#include "design/text/OLFont.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLSpace.h"
#include "design/theme/OLThemeValues.h"
#include "design/theme/ThemeScope.h"
#include "design/update/Refresh.h"
#include "screens/chrome/Navigation.h"
#include "screens/chrome/PlainButton.h"
#include "screens/presentation/ActionPresentation.h"
#include "screens/presentation/ChipPresentation.h"
#include "screens/presentation/ScreenFormats.h"
#include "screens/shell/SectionNames.h"

#include <QHBoxLayout>
#include <QPainter>

namespace keldra {

namespace {

constexpr int searchMinWidth = 200;
constexpr int searchMaxWidth = 320;
constexpr int spacing = 16;

// A page tab: the upper-cased title in the eyebrow style, the whole bar's height its hit area, an accent
// line along the bar's lower border under the current page. The keyboard's ring goes round the title, clear
// of its letters and of that line.
class SectionTab : public PlainButton, public OLAccessibleControl {
public:
    SectionTab(AppModelView& app, AppSection section, QWidget* parent)
        : PlainButton(parent), app_(app), section_(section) {
        setText(sectionTitle(section).toUpper());
        setAction([this] { goToSection(app_, section_); });
        connect(&app_, &AppModelView::sectionChanged, this, [this] {
            olAccessibleUpdate(this);
            update();
        });
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        setFocusRingOver(false);
    }

    QSize sizeHint() const override {
        const QFontMetricsF metrics(olFont(OLTextStyle::eyebrow));
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) +
                                           OLTextStyle::eyebrow.tracking() * text().size() +
                                           2 * OLButton::textRingClearance)),
                static_cast<int>(OLSize::topBarHeight)};
    }

    // A button carrying the selected state while its page is shown (and saying so), whenever the bar was
    // built.
    OLAccessibleDescription accessibleDescription() const override {
        return sectionButtonDescription(text(), selected());
    }
    void accessiblePress() override { click(); }
    bool hasAccessiblePress() const override { return true; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(olFont(OLTextStyle::eyebrow));
        painter.setPen((selected() ? OLColor::textPrimary : OLColor::textMuted).qcolor());
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (selected()) {
            painter.fillRect(QRect(0, height() - 2, width(), 2), accentColor(olTheme(this)).qcolor());
        }
        if (showsFocusRing()) {
            const double clearance = OLButton::textRingClearance;
            const double title = QFontMetricsF(olFont(OLTextStyle::eyebrow)).height() + 2 * clearance;
            painter.setRenderHint(QPainter::Antialiasing);
            drawFocusRing(painter, QRectF(0, (height() - title) / 2, width(), title), clearance);
        }
    }

private:
    bool selected() const { return app_.section() == section_; }

    AppModelView& app_;
    AppSection section_;
};

} // namespace

SignalTopBar::SignalTopBar(AppModelView& app, QWidget* parent)
    : OLWidget(parent), app_(app),
      // The submit may select Restore and so delete this bar: the field is emptied before anything is
      // written.
      search_(new OLSearchField(
          QStringLiteral("Jump to a backed-up file…"), {}, {},
          [this] { submitRestoreSearch(app_, *search_); }, this)),
      chip_(new StatusChip({}, StatusTone::secure, true, false, this)),
      primary_(new OLButton({}, OLButtonKind::primary, this)) {
    setFixedHeight(static_cast<int>(OLSize::topBarHeight));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 18, 0);
    layout->setSpacing(spacing);
    // Clear of the window's title-bar buttons.
    layout->addSpacing(62);
    auto* wordmark = new KeldraWordmark(true, this);
    layout->addWidget(wordmark, 0, Qt::AlignVCenter);
    auto* tabs = new QHBoxLayout;
    // 18 px between the titles: each tab holds its ring's room on both sides of its title.
    tabs->setSpacing(18 - 2 * static_cast<int>(OLButton::textRingClearance));
    for (AppSection section : allSections) {
        auto* tab = new SectionTab(app_, section, this);
        tabs->addWidget(tab);
        tabs_.push_back(tab);
    }
    layout->addLayout(tabs);
    // The field takes what is left and holds no minimum of its own: fitSearch hides it below its least
    // width, so the bar never keeps the window wider than the rest of it needs.
    search_->setMaximumWidth(searchMaxWidth);
    search_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(search_, 1, Qt::AlignVCenter);
    layout->addStretch(0);
    layout->addWidget(chip_, 0, Qt::AlignVCenter);
    layout->addWidget(primary_, 0, Qt::AlignVCenter);
    // Read left to right, as seen: the children in that order (the field, chip and button were made first).
    wordmark->raise();
    for (QWidget* tab : tabs_) {
        tab->raise();
    }
    for (QWidget* widget : std::initializer_list<QWidget*>{search_, chip_, primary_}) {
        widget->raise();
    }

    primary_->setAction([this] {
        if (const auto action = app_.primaryAction()) {
            performFrom(app_, *action, primary_);
        }
    });
    connectEach(&app_,
                {&AppModelView::statusChanged, &AppModelView::isRunningChanged,
                 &AppModelView::progressChanged, &AppModelView::lastSuccessChanged},
                this, &SignalTopBar::refreshStatus);
    refreshStatus();
}

void SignalTopBar::refreshStatus() {
    const BackupHealth health = app_.health();
    // Set only when it changes: a reader is told each change, and progress comes several times a second.
    if (const QString label =
            qtext(chipText(health, app_.isRunning(), app_.runMeter(), app_.progress(), app_.lastSuccess()));
        label != chip_->label()) {
        chip_->setLabel(label);
    }
    chip_->setTone(chipTone(health));
    const auto action = app_.primaryAction();
    if (action) {
        primary_->setTitle(qtext(primaryActionTitle(*action)));
    }
    primary_->setVisible(action.has_value());
    fitSearch();
}

void SignalTopBar::fitSearch() {
    // What the other items take; the search box shows only when at least its minimum width is left.
    auto* box = static_cast<QHBoxLayout*>(layout());
    int taken = box->contentsMargins().left() + box->contentsMargins().right();
    int items = 0;
    for (int i = 0; i < box->count(); ++i) {
        auto* item = box->itemAt(i);
        if (item->widget() == search_ || (item->widget() && item->widget()->isHidden())) {
            continue;
        }
        taken += item->spacerItem() ? item->sizeHint().width() : item->minimumSize().width();
        ++items;
    }
    taken += spacing * items;
    const bool fits = width() - taken >= searchMinWidth;
    if (fits == search_->isHidden()) {
        search_->setVisible(fits);
    }
}

void SignalTopBar::resizeEvent(QResizeEvent* event) {
    OLWidget::resizeEvent(event);
    fitSearch();
}

void SignalTopBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), OLColor::chrome.qcolor());
    painter.fillRect(QRect(0, height() - 1, width(), 1), OLColor::hairline.qcolor());
}

} // namespace keldra
