/*
 * Builds the fixed-width left sidebar as one vertical column: a wordmark, one SidebarItem per
 * section, a block of backup-source rows, a stretch, and the account card pinned at the bottom.
 * The source block lives in its own sub-layout, sources_, so rebuildSources can empty and refill
 * it each time the model signals sourcesChanged without touching the other rows. items_,
 * sourceRows_ and heading_ point at what is currently shown, and paintEvent fills the background
 * with a one-pixel line down the right edge.
 */
#include "screens/chrome/GlassSidebar.h"

#include "app/model/AppModelView.h"
#include "design/brand/KeldraWordmark.h"
#include "design/focus/ReadingOrder.h"
#include "design/layout/SectionLabel.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLSpace.h"
#include "screens/chrome/AccountCard.h"
#include "screens/chrome/SidebarItem.h"
#include "screens/chrome/SidebarSourceRow.h"

#include <QPainter>
#include <QVBoxLayout>

namespace keldra {

GlassSidebar::GlassSidebar(AppModelView& app, QWidget* parent)
    : OLWidget(parent), app_(app), sources_(new QVBoxLayout), account_(new AccountCard(app, this)) {
    setFixedWidth(static_cast<int>(OLSize::sidebarWidth));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 16);
    layout->setSpacing(0);
    // Clear of the window's title-bar buttons.
    layout->addSpacing(static_cast<int>(OLSize::controlHeightXLarge));
    auto* wordmark = new KeldraWordmark(false, this);
    auto* wordmarkBox = new QVBoxLayout;
    wordmarkBox->setContentsMargins(10, 0, 10, 22);
    wordmarkBox->addWidget(wordmark, 0, Qt::AlignLeft);
    layout->addLayout(wordmarkBox);

    auto* items = new QVBoxLayout;
    items->setSpacing(4);
    for (AppSection section : allSections) {
        auto* item = new SidebarItem(app_, section, this);
        items->addWidget(item);
        items_.push_back(item);
    }
    layout->addLayout(items);

    sources_->setContentsMargins(0, 0, 0, 0);
    sources_->setSpacing(2);
    // sources_ is made empty in the initializer list and placed here, between the section items
    // and the stretch, so rows added later appear in that spot.
    layout->addLayout(sources_);
    // The stretch takes all spare height, which keeps the account card against the bottom edge.
    layout->addStretch(1);
    layout->addSpacing(16);
    layout->addWidget(account_);

    connect(&app_, &AppModelView::sourcesChanged, this, &GlassSidebar::rebuildSources);
    // Called once here because the connection above only reacts to later changes.
    rebuildSources();
}

void GlassSidebar::rebuildSources() {
    const KeepReadingOrder kept(this);
    // takeAt(0) returns null once the layout is empty, which ends the loop.
    while (auto* entry = sources_->takeAt(0)) {
        if (auto* widget = entry->widget()) {
            // Hidden at once because deleteLater only destroys the widget after control returns to
            // the event loop, and until then the old row would still be drawn.
            widget->hide();
            widget->deleteLater();
        }
        // After takeAt the layout item belongs to the caller, so it is deleted here apart from its
        // widget.
        delete entry;
    }
    heading_ = nullptr;
    sourceRows_.clear();
    const auto& sources = app_.sources();
    // With no sources there is neither a heading nor any rows.
    if (sources.empty()) {
        return;
    }
    auto* heading = new QWidget(this);
    auto* headingLayout = new QVBoxLayout(heading);
    headingLayout->setContentsMargins(10, 26, 10, 8);
    headingLayout->addWidget(new SectionLabel(QStringLiteral("Backup sets"), heading));
    sources_->addWidget(heading);
    heading_ = heading;
    // Rows are capped at maxSourceRows: with a cap of 5 and 8 sources, rows 0 to 4 are made and
    // the other three get none.
    for (std::size_t i = 0; i < sources.size() && i < maxSourceRows; ++i) {
        auto* row = new SidebarSourceRow(app_, sources[i], this);
        sources_->addWidget(row);
        sourceRows_.push_back(row);
    }
    // Read in the order seen: the rows made now come before the account card at the bottom.
    account_->raise();
}

void GlassSidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), OLColor::chrome.qcolor());
    painter.fillRect(QRect(width() - 1, 0, 1, height()), OLColor::hairline.qcolor());
}

} // namespace keldra
