/*
 * Assembles the Restore screen's detail card from RestoreDetailPart widgets. Each part is built by
 * a fill function that returns whether it has anything to show. The upper parts sit in a
 * CardScroll that scrolls when the card is taller than its space, while the action block and the
 * delete link sit in a footer below it that stays in view. setModel connects each model signal
 * only to the parts that depend on it, so that a change rebuilds just those parts on a later turn
 * of the event loop. Each part's contentChanged is forwarded as the card's own, on which the
 * scroll area refits and the footer's top margin is recomputed.
 */
#include "screens/restore/RestoreDetailCard.h"

#include "design/status/StateBanner.h"
#include "screens/common/TransparentScroll.h"
#include "screens/restore/RestoreDeleteLink.h"
#include "screens/restore/RestoreDestinationChoice.h"
#include "screens/restore/RestoreEmptyPrompt.h"
#include "screens/restore/RestoreSelectionHeader.h"
#include "screens/restore/RestoreTexts.h"
#include "screens/restore/RestoreVersionList.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace keldra {

namespace {

// The card's upper parts scroll when the card is taller than the window (thirty versions are);
// otherwise the card is as tall as its content.
class CardScroll final : public TransparentScroll {
public:
    // The content is not resized by the area itself. fit() sets its width to the viewport and its
    // height to at least the height its wrapped lines need.
    explicit CardScroll(QWidget* content) : TransparentScroll(content) {
        // Sized here, never squeezed below its lines: what does not fit scrolls.
        setWidgetResizable(false);
        keepClearOfScrollBar(scrollBarClearance);
    }
    QSize sizeHint() const override {
        if (!widget()) {
            return {};
        }
        // Wrapped text is as tall as the width it gets.
        const QSize content = widget()->sizeHint();
        // Before the area has a width beyond its frames, the content's own hint width is used. A
        // 342 px area with a 1 px frame measures the content at 340 px.
        const int width =
            this->width() > 2 * frameWidth() ? this->width() - 2 * frameWidth() : content.width();
        const int height = widget()->hasHeightForWidth() ? widget()->heightForWidth(width) : content.height();
        // Only the height follows the width. The reported width stays the content's hint, so the
        // card's layout still decides how wide the area is.
        return {content.width(), height + 2 * frameWidth()};
    }
    // A zero minimum lets the outer layout squeeze the area below its content, which then scrolls
    // instead of pushing the footer out of view.
    QSize minimumSizeHint() const override { return {0, 0}; }

    // The content as wide as the viewport and as tall as its lines at that width.
    void fit() {
        QWidget* content = widget();
        const int width = viewport()->width();
        const int height =
            content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        // Never shorter than the viewport, so that the stretch at the end of the stack takes the
        // extra height and the parts stay at the top.
        content->resize(width, std::max(height, viewport()->height()));
    }

protected:
    // The viewport narrows without the area resizing when the scroll bar shows and the content keeps
    // clear of it: the content follows it.
    bool viewportEvent(QEvent* event) override {
        // Refits only when the widths differ, which happens when a scroll bar appears and the
        // content keeps clear of it. fit() resizes the content, not the viewport, so it does not
        // trigger itself again.
        if (event->type() == QEvent::Resize && widget() && widget()->width() != viewport()->width()) {
            fit();
        }
        return TransparentScroll::viewportEvent(event);
    }

    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        fit();
        // sizeHint's height depends on the width, so the layout is asked to measure again only
        // when the width changes.
        if (event->size().width() != event->oldSize().width()) {
            updateGeometry();
        }
    }
};

} // namespace

RestoreDetailCard::RestoreDetailCard(RestoreScreenHost& host, QWidget* parent)
    : QWidget(parent), source_{nullptr, &host}, layout_(new QVBoxLayout), footer_(new QVBoxLayout) {
    // The restore action and the delete link stay in view under the parts above them, which scroll
    // when the window is too short for the whole card.
    auto* content = new QWidget;
    content->setLayout(layout_);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(16);
    auto* scroll = new CardScroll(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(scroll);
    footer_->setContentsMargins(0, 0, 0, 0);
    footer_->setSpacing(16);
    outer->addLayout(footer_);
    // The 16 px top margin matches the footer's spacing and separates the scroll area from the
    // footer only while the action or the delete link is visible. The connection's receiver is the
    // scroll area, so the lambda never runs after the scroll area is gone.
    connect(this, &RestoreDetailCard::contentChanged, scroll, [this, scroll] {
        // The stack's spacing above the footer, when the footer holds anything.
        const bool footed = (action_ && !action_->isHidden()) || (deleteLink_ && !deleteLink_->isHidden());
        footer_->setContentsMargins(0, footed ? 16 : 0, 0, 0);
        scroll->fit();
        scroll->updateGeometry();
    });
    summary_ = addPart([this](QVBoxLayout* stack) { return fillSummaryBanner(stack); });
    deleteErrorBanner_ = addPart([this](QVBoxLayout* stack) { return fillDeleteErrorBanner(stack); });
    deleteNoteBanner_ = addPart([this](QVBoxLayout* stack) { return fillDeleteNote(stack); });
    emptyPrompt_ = addPart([this](QVBoxLayout* stack) { return fillEmptyPrompt(stack, source_); });
    header_ = addPart([this](QVBoxLayout* stack) {
        // The header wraps its text to the card's width, with 340 px as the fallback before the
        // card has been laid out.
        return fillSelectionHeader(stack, source_, width() > 0 ? width() : 340);
    });
    versions_ = addPart([this](QVBoxLayout* stack) { return fillVersionList(stack, source_); });
    destination_ = addPart([this](QVBoxLayout* stack) { return fillDestinationChoice(stack, source_); });
    // The stretch sits after every scrolling part and before nothing else, so it takes only the
    // extra height that fit() gives.
    layout_->addStretch(1);
    action_ =
        addPart([this](QVBoxLayout* stack) { return fillActionBlock(stack, source_, progress_); }, footer_);
    deleteLink_ = addPart(
        [this](QVBoxLayout* stack) {
            return fillDeleteLink(stack, source_, [this] { emit deleteRequested(); });
        },
        footer_);
    connect(&host, &RestoreScreenHost::settingsChanged, this, &RestoreDetailCard::scheduleRebuild);
    // A first synchronous build. With no model yet, the parts whose fill needs one return false
    // and stay hidden.
    for (RestoreDetailPart* part : parts_) {
        part->refreshNow();
    }
}

// Every part starts hidden. Its first refresh shows it only if its fill returns true.
RestoreDetailPart* RestoreDetailCard::addPart(std::function<bool(QVBoxLayout*)> fill, QVBoxLayout* into) {
    auto* part = new RestoreDetailPart(std::move(fill), this);
    part->hide();
    (into ? into : layout_)->addWidget(part);
    connect(part, &RestoreDetailPart::contentChanged, this, &RestoreDetailCard::contentChanged);
    parts_.push_back(part);
    return part;
}

template <class Signal>
void RestoreDetailCard::follow(Signal signal, std::initializer_list<RestoreDetailPart*> parts) {
    for (RestoreDetailPart* part : parts) {
        // scheduleRefresh merges several signals within the same event into one rebuild per part.
        connect(source_.model, signal, part, &RestoreDetailPart::scheduleRefresh);
    }
}

void RestoreDetailCard::setModel(RestoreModel* model) {
    if (source_.model) {
        // Both the card and each part are disconnected, which drops the old model's
        // progressChanged connection and every follow connection.
        disconnect(source_.model, nullptr, this, nullptr);
        for (RestoreDetailPart* part : parts_) {
            disconnect(source_.model, nullptr, part, nullptr);
        }
    }
    source_.model = model;
    if (model) {
        const std::initializer_list<RestoreDetailPart*> selectionParts = {emptyPrompt_, header_, versions_,
                                                                          destination_, action_, deleteLink_};
        // A new selection affects every part except the three banners.
        follow(&RestoreModel::selectionChanged, selectionParts);
        // A new listing may describe the selected item anew.
        follow(&RestoreModel::catalogChanged, {emptyPrompt_, header_, versions_, deleteLink_});
        follow(&RestoreModel::loadedAtChanged, {emptyPrompt_});
        follow(&RestoreModel::sourceChanged, {emptyPrompt_, deleteLink_});
        follow(&RestoreModel::listingCompleted, {emptyPrompt_, deleteLink_});
        follow(&RestoreModel::selectedVersionIDChanged, {versions_});
        follow(&RestoreModel::destinationIsOriginalChanged, {destination_});
        follow(&RestoreModel::destinationFolderChanged, {destination_});
        follow(&RestoreModel::conflictPolicyChanged, {destination_});
        follow(&RestoreModel::isRestoringChanged, {action_, deleteLink_});
        follow(&RestoreModel::isDeletingChanged, {deleteLink_});
        follow(&RestoreModel::summaryChanged, {summary_});
        // Progress is updated in place through progress_ rather than by rebuilding the action
        // part.
        connect(model, &RestoreModel::progressChanged, this, &RestoreDetailCard::updateProgress);
    }
    // Rebuilt at once, not scheduled, so the card matches the new model, or the absence of one,
    // before setModel returns.
    for (RestoreDetailPart* part : parts_) {
        part->refreshNow();
    }
}

void RestoreDetailCard::setDeleteError(std::optional<QString> text) {
    deleteError_ = std::move(text);
    // deleteError_ is stored before the refresh is scheduled, so the rebuild reads the new text.
    deleteErrorBanner_->scheduleRefresh();
}

void RestoreDetailCard::setDeleteNote(std::optional<BannerText> note) {
    deleteNote_ = std::move(note);
    deleteNoteBanner_->scheduleRefresh();
}

// Connected to the host's settingsChanged. Every part refreshes, since a setting could change any
// of them.
void RestoreDetailCard::scheduleRebuild() {
    for (RestoreDetailPart* part : parts_) {
        part->scheduleRefresh();
    }
}

void RestoreDetailCard::updateProgress() {
    showRestoreProgress(progress_, source_.model);
}

bool RestoreDetailCard::fillSummaryBanner(QVBoxLayout* stack) {
    if (!source_.model || !source_.model->summary()) {
        return false;
    }
    const BannerText banner = summaryBanner(*source_.model->summary());
    auto* widget = new StateBanner(banner.tone, banner.title, banner.message, std::nullopt, {}, std::nullopt,
                                   {}, [model = source_.model] {
                                       if (model) {
                                           model->setSummary(std::nullopt);
                                       }
                                   });
    widget->setObjectName(QStringLiteral("summaryBanner"));
    stack->addWidget(widget);
    return true;
}

bool RestoreDetailCard::fillDeleteErrorBanner(QVBoxLayout* stack) {
    if (!deleteError_) {
        return false;
    }
    auto* widget =
        new StateBanner(StatusTone::danger, QStringLiteral("Delete didn't finish"), *deleteError_,
                        std::nullopt, {}, std::nullopt, {}, [this] { emit deleteErrorDismissed(); });
    widget->setObjectName(QStringLiteral("deleteErrorBanner"));
    stack->addWidget(widget);
    return true;
}

bool RestoreDetailCard::fillDeleteNote(QVBoxLayout* stack) {
    if (!deleteNote_) {
        return false;
    }
    auto* widget = new StateBanner(deleteNote_->tone, deleteNote_->title, deleteNote_->message, std::nullopt,
                                   {}, std::nullopt, {}, [this] { emit deleteNoteDismissed(); });
    widget->setObjectName(QStringLiteral("deleteNoteBanner"));
    stack->addWidget(widget);
    return true;
}

} // namespace keldra
