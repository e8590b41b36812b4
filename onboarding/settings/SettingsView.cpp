/*
 * Lays out the settings page: a header holding the tab strip, then a borderless scroll area, drawn
 * without its own background, whose column holds one pane above a stretch. setTab keeps tab_ and
 * the strip in agreement. It swaps the pane only when the tab differs or no pane exists yet.
 * buildHeader rebuilds the header and strip only when the theme moves between glass and non-glass.
 */
#include "onboarding/settings/SettingsView.h"

#include "design/controls/OLSegmented.h"
#include "design/theme/OLThemeValues.h"
#include "onboarding/settings/AccountSettings.h"
#include "onboarding/settings/AppearanceSettings.h"
#include "onboarding/settings/BackupSettingsPane.h"
#include "onboarding/settings/EncryptionSettings.h"
#include "onboarding/settings/GeneralSettings.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace keldra {

namespace {

constexpr int sidePadding = 32;
constexpr int bottomPadding = 32;
constexpr int paneSpacing = 20;

// Strip options in allSettingsTabs order, each titled by settingsTabTitle.
OptionList<SettingsTab> tabOptions() {
    OptionList<SettingsTab> options;
    for (SettingsTab tab : allSettingsTabs) {
        options.emplace_back(settingsTabTitle(tab), tab);
    }
    return options;
}

} // namespace

// buildHeader must run before setTab, because setTab calls strip_->setValue and strip_ is made in
// buildHeader.
SettingsView::SettingsView(AppModelView& app, HeaderFactory makeHeader, QWidget* parent)
    : OLWidget(parent), app_(app), makeHeader_(std::move(makeHeader)), layout_(new QVBoxLayout(this)),
      scroll_(new QScrollArea(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(true);
    // Only a pane wider than the narrowest window (the style picker beside the glass sidebar) scrolls
    // sideways.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* canvas = new QWidget;
    column_ = new QVBoxLayout(canvas);
    column_->setContentsMargins(sidePadding, 0, sidePadding, bottomPadding);
    column_->setSpacing(paneSpacing);
    // The stretch stays last: panes are inserted at index 0, above it, so a short pane sits at the
    // top.
    column_->addStretch(1);
    scroll_->setWidget(canvas);
    // setWidget turns the canvas opaque; the page's background must show through.
    canvas->setAutoFillBackground(false);

    buildHeader();
    layout_->addWidget(scroll_, 1);
    setTab(tab_);
}

void SettingsView::buildHeader() {
    const bool mono = !isGlass(theme());
    // Rebuilt only on the first call or when the mono flag flips; a theme change within the same
    // kind keeps the current strip.
    if (header_ && mono == stripMono_) {
        return;
    }
    stripMono_ = mono;
    // The new strip starts on tab_, so a rebuilt header keeps the chosen tab.
    strip_ = new OLSegmentedOf<SettingsTab>(
        tabOptions(), tab_, [this](const SettingsTab& tab) { setTab(tab); }, mono, 34);
    strip_->setAccessibleName(QStringLiteral("Settings"));
    strip_->setReadsAsTabs(true);
    QWidget* header = makeHeader_(QStringLiteral("Settings"), strip_);
    if (header_) {
        // replaceWidget returns the layout item that held the old header, and that item is
        // deleted; the old widget itself is deleted once control returns to the event loop.
        delete layout_->replaceWidget(header_, header);
        header_->deleteLater();
    } else {
        layout_->insertWidget(0, header);
    }
    // The header is read first, before the pane under it, as it is seen.
    header->lower();
    header_ = header;
}

void SettingsView::themeChanged(const OLTheme& theme) {
    buildHeader();
    OLWidget::themeChanged(theme);
}

QWidget* SettingsView::linkTarget() const {
    // Only the Backup pane has a link target; the other tabs give null.
    const auto* backup = qobject_cast<BackupSettingsPane*>(pane_);
    return backup ? backup->kindPicker() : nullptr;
}

void SettingsView::setTab(SettingsTab tab) {
    // Same tab with a pane already shown: only the strip is set, and the pane is kept.
    const bool same = pane_ && tab == tab_;
    tab_ = tab;
    strip_->setValue(tab);
    if (same) {
        return;
    }
    if (pane_) {
        column_->removeWidget(pane_);
        // Hidden at once and deleted once control returns to the event loop, so the old pane
        // vanishes now without being destroyed during this call.
        pane_->hide();
        pane_->deleteLater();
    }
    pane_ = makePane(tab);
    column_->insertWidget(0, pane_);
}

QWidget* SettingsView::makePane(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general:
        return new GeneralSettings(app_);
    case SettingsTab::backup:
        return new BackupSettingsPane(app_);
    case SettingsTab::encryption:
        return new EncryptionSettings(app_);
    case SettingsTab::appearance:
        return new AppearanceSettings(app_);
    case SettingsTab::account:
        return new AccountSettings(app_);
    }
    // Reached only for a value outside the listed tabs; Backup is the fallback.
    return new BackupSettingsPane(app_);
}

} // namespace keldra
