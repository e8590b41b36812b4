/*
 * Builds the tray popover's contents in one of two layouts, chosen by the popover theme's style.
 * The glass layout has an orb, a title, a progress line, two stat pills and a primary button. The
 * signal layout has a status chip, a large status word, a data list, an upload chart, buttons and
 * Ctrl+O / Ctrl+Q shortcuts. Model signals schedule refreshTurn_. refresh applies the popover
 * theme, rebuilds the body only when the current Shape differs from the one last built, then lets
 * updateValues write live texts into whichever widgets exist. rebuild nulls every widget pointer
 * first, so a set pointer tells which layout is shown.
 */
#include "screens/popover/TrayPopover.h"

#include "app/model/AppModelView.h"
#include "core/events/ByteCount.h"
#include "core/events/Formatters.h"
#include "core/events/NumberFormat.h"
#include "design/brand/KeldraWordmark.h"
#include "design/button/OLButton.h"
#include "design/button/OLIconButton.h"
#include "design/controls/OLProgressBar.h"
#include "design/data/DataList.h"
#include "design/data/ThroughputChart.h"
#include "design/focus/ReadingOrder.h"
#include "design/health/HealthPresentation.h"
#include "design/layout/OLRule.h"
#include "design/orb/KeldraOrb.h"
#include "design/shape/ContinuousRect.h"
#include "design/status/StatusChip.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"
#include "design/theme/ThemeScope.h"
#include "screens/popover/PopoverTexts.h"
#include "screens/presentation/ActionPresentation.h"
#include "screens/presentation/ChipPresentation.h"
#include "screens/presentation/RunPresentation.h"
#include "screens/presentation/StoragePresentation.h"
#include "screens/run/RunBar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

namespace keldra {

namespace {

// The outer margin of a popover body on all four sides; the status blocks reuse spacing between
// their own rows.
constexpr int padding = 18;
constexpr int spacing = 16;

// The model gives the title as a std::string; both layouts show it through this conversion.
QString actionTitle(PrimaryAction action) {
    return QString::fromStdString(primaryActionTitle(action));
}

const OLTextStyle glassTitleStyle{24,    OLFontWeight::heavy,        1.2, -0.7 / 24, false,
                                  false, OLRelativeTextStyle::title2};
const OLTextStyle signalStatusStyle{
    52, OLFontWeight::heavy, 1.0, -2.6 / 52, false, false, OLRelativeTextStyle::largeTitle};
const OLTextStyle pillValueStyle{17,    OLFontWeight::medium,         1.2, 0, true,
                                 false, OLRelativeTextStyle::headline};
const OLTextStyle pillExtraStyle{10,    OLFontWeight::regular,        1.2, 0, true,
                                 false, OLRelativeTextStyle::caption2};
const OLTextStyle quitStyle{13, OLFontWeight::regular, 1.2, 0, false, false, OLRelativeTextStyle::callout};
// The eyebrow without its upper-casing: the shortcut reads "Ctrl+O", as the desktop writes it.
OLTextStyle footerStyle() {
    OLTextStyle style = OLTextStyle::eyebrow;
    style.uppercase = false;
    return style;
}

OLProgressBar* runBar(QWidget* parent) {
    // Both layouts build their run bar here, so they share the warning tone and the accessible
    // name.
    return new OLProgressBar(0, OLColor::toneWarning, 4, QStringLiteral("Backup progress"), parent);
}

// Any other phase gets the sign-in prompt instead of the status block, in both layouts.
bool showsStatus(AppPhase phase) {
    return phase == AppPhase::ready || phase == AppPhase::unlock;
}

// startBody hands back both layouts, so the caller can put its own control at the header's end and
// its rows under the header.
struct BodyStart {
    QVBoxLayout* layout;
    QHBoxLayout* header;
};

// The column of a popover body and its header row, already in the column: the wordmark, then room for what
// the style puts at the header's end.
BodyStart startBody(QWidget* body) {
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(spacing);
    auto* header = new QHBoxLayout;
    header->addWidget(new KeldraWordmark(true, body), 0, Qt::AlignVCenter);
    // The stretch pushes whatever the caller adds to the header next against the right edge.
    header->addStretch(1);
    layout->addLayout(header);
    return {layout, header};
}

} // namespace

// A fixed-height rounded pill: the label at the left, then a stretch, then the value and an
// optional extra at the right.
StatPill::StatPill(QWidget* parent) : OLWidget(parent) {
    setFixedHeight(44);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(6);
    label_ = new OLText(QString(), OLTextStyle::callout, OLColor::textSecondary, this);
    label_->setMaxLines(1);
    // The label and the short extra keep their width: the figure between them shrinks first, as far as
    // its scale allows.
    label_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(label_, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    value_ = new OLText(QString(), pillValueStyle, OLColor::textPrimary, this);
    value_->setMaxLines(1);
    // Between the two fixed-width texts, the value gives up width first, shrinking down to 60% of
    // its size before it is cut.
    value_->setMinimumScale(0.6);
    layout->addWidget(value_, 0, Qt::AlignVCenter);
    extra_ = new OLText(QString(), pillExtraStyle, OLColor::textMuted, this);
    extra_->setMaxLines(1);
    extra_->setMinimumScale(0.7);
    extra_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(extra_, 0, Qt::AlignVCenter);
}

void StatPill::set(const QString& label, const QString& value, std::optional<QString> extra) {
    label_->setText(label);
    value_->setText(value);
    extra_->setText(extra.value_or(QString()));
    // Hiding the extra, rather than only emptying it, lets extra() report nothing and drops its
    // width from the row.
    extra_->setVisible(extra.has_value());
    // The accessible description reads from the texts, so it is refreshed after every set.
    olAccessibleUpdate(this);
}

OLAccessibleDescription StatPill::accessibleDescription() const {
    QString value = value_->text();
    // A figure of its own (the percent used) is read apart from the value, a unit ("MB/s") with it.
    if (const QString more = extra(); !more.isEmpty())
        value += (more.front().isDigit() ? QStringLiteral(", ") : QStringLiteral(" ")) + more;
    // With value "2.1 GB" and extra "34%", the value becomes "2.1 GB, 34%". With "12.5" and
    // "MB/s", it becomes "12.5 MB/s".
    OLAccessibleDescription description{QAccessible::StaticText, label_->text(), value};
    description.readsValueInName = true;
    return description;
}

QString StatPill::label() const {
    return label_->text();
}
QString StatPill::value() const {
    return value_->text();
}
QString StatPill::extra() const {
    // isVisibleTo(this) follows set's own hiding of the extra, whether or not the pill itself is
    // on screen yet.
    return extra_->isVisibleTo(this) ? extra_->text() : QString();
}

// The pill paints only its background: a continuous-corner shape over the whole widget in the
// raised surface colour at 0.7 opacity. The texts paint themselves.
void StatPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRect(QRectF(rect()), radius(theme())),
                     OLColor::surfaceRaised.opacity(0.7).qcolor());
}

TextLink::TextLink(const QString& text, const OLTextStyle& style, const OLRgba& color, QWidget* parent)
    : PlainButton(parent) {
    // The button holds the text as well as the OLText that paints it.
    setText(text);
    auto* layout = new QHBoxLayout(this);
    // Room for the ring and its gap on every side of the words.
    const int clearance = static_cast<int>(OLButton::textRingClearance);
    // Without this margin the focus ring would overlap the words.
    layout->setContentsMargins(clearance, clearance, clearance, clearance);
    text_ = new OLText(text, style, color, this);
    text_->setMaxLines(1);
    layout->addWidget(text_);
}

QSize TextLink::sizeHint() const {
    // The hint is the text's size plus the clearance on every side, so the link is as large as its
    // words and ring need.
    return layout()->sizeHint();
}

void TextLink::setColor(const OLRgba& color) {
    text_->setColor(color);
}

const OLRgba& TextLink::color() const {
    return text_->color();
}

TrayPopover::TrayPopover(AppModelView& app, std::function<void()> openWindow, std::function<void()> quit,
                         QWidget* parent)
    : OLWidget(parent), app_(app), openWindow_(std::move(openWindow)), quit_(std::move(quit)) {
    // The body is the popover's only child and fills it edge to edge; margins belong to the body.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Every listed change only schedules refreshTurn_, so a burst of signals does not rebuild or
    // rewrite the body once per signal here.
    connectEach(&app_,
                {&AppModelView::statusChanged, &AppModelView::phaseChanged, &AppModelView::isRunningChanged,
                 &AppModelView::progressChanged, &AppModelView::currentSpeedChanged,
                 &AppModelView::throughputChanged, &AppModelView::keldraStatusChanged,
                 &AppModelView::lastSuccessChanged, &AppModelView::unattendedChanged,
                 &AppModelView::keldraKeyChanged, &AppModelView::indexFiguresChanged,
                 &AppModelView::styleChanged, &AppModelView::accentChanged,
                 &AppModelView::popoverStyleChanged},
                this, [this] { refreshTurn_.schedule(); });
    // The first refresh builds a body at once, since built_ is still false.
    refresh();
}

void TrayPopover::quitApp() {
    // An empty callback makes Quit do nothing.
    if (quit_) {
        quit_();
    }
}

void TrayPopover::openApp(AppSection section) {
    // The section changes only in the ready phase and only when it differs; otherwise the window
    // opens on the section it already shows.
    if (app_.phase() == AppPhase::ready && app_.section() != section) {
        app_.setSection(section);
    }
    if (openWindow_) {
        openWindow_();
    }
}

void TrayPopover::runPrimaryAction(PrimaryAction action) {
    app_.perform(action);
    // These three actions are finished in the main window, so after performing one the popover
    // also opens it on Overview.
    if (action == PrimaryAction::review || action == PrimaryAction::unlock ||
        action == PrimaryAction::signIn) {
        openApp(AppSection::overview);
    }
}

TrayPopover::Shape TrayPopover::currentShape() const {
    // Each of the four fields decides which widgets exist; any change among them makes refresh
    // rebuild the body.
    Shape shape;
    shape.signal = app_.popoverTheme().style == OLStyle::signal;
    shape.status = showsStatus(app_.phase());
    shape.action = app_.primaryAction();
    shape.running = app_.isRunning();
    return shape;
}

void TrayPopover::refresh() {
    const OLTheme theme = app_.popoverTheme();
    // The theme is applied only when it differs from the one this widget already has.
    if (!(olTheme(this) == theme)) {
        olSetTheme(this, theme);
    }
    const Shape shape = currentShape();
    // built_ forces the first build even when shape_ still holds its default, which could match
    // the current shape.
    if (!built_ || !(shape == shape_)) {
        shape_ = shape;
        rebuild();
    }
    updateValues();
}

void TrayPopover::rebuild() {
    const KeepReadingOrder kept(this);
    built_ = true;
    if (body_) {
        body_->hide();
        // The old body is hidden at once and deleted later, so its widgets vanish now while any of
        // its pending events stay valid.
        body_->deleteLater();
    }
    // Every pointer into the old body is cleared. Widgets the new layout does not build stay null,
    // and updateValues skips them.
    status_ = signIn_ = nullptr;
    primary_ = nullptr;
    title_ = line_ = speed_ = nullptr;
    orb_ = nullptr;
    bar_ = nullptr;
    storagePill_ = secondPill_ = nullptr;
    chip_ = nullptr;
    data_ = nullptr;
    chart_ = nullptr;
    footerOpen_ = footerQuit_ = nullptr;
    openLink_ = nullptr;
    openShortcut_ = quitShortcut_ = nullptr;
    // updateValues branches on signal_, which matches the layout actually built rather than a
    // style read later.
    signal_ = shape_.signal;
    QWidget* body = signal_ ? buildSignal() : buildGlass();
    layout()->addWidget(body);
    body_ = body;
    // The popover window keeps a fixed size that follows its content, so its window is resized to
    // fit the new body.
    adjustSize();
    if (QWidget* window = this->window(); window != this) {
        window->adjustSize();
    }
}

QWidget* TrayPopover::buildDivider(QWidget* parent, int topPadding) {
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    // The glass layout passes 4 for a little room above the rule; the signal layout passes 0.
    layout->setContentsMargins(0, topPadding, 0, 0);
    layout->addWidget(new OLRule(holder, OLColor::hairline));
    return holder;
}

QWidget* TrayPopover::buildSignIn(QWidget* parent) {
    auto* prompt = new QWidget(parent);
    auto* layout = new QVBoxLayout(prompt);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new OLText(QStringLiteral("Sign in to start backing up this computer."),
                                 OLTextStyle::callout, OLColor::textSecondary, prompt));
    auto* open = new OLButton(QStringLiteral("Open Orlivane Keldra"), OLButtonKind::primary, prompt);
    open->setFullWidth(true);
    // The prompt's button opens the main window on Overview, which is where signing in happens
    // after runPrimaryAction too.
    connect(open, &OLButton::clicked, this, [this] { openApp(AppSection::overview); });
    layout->addWidget(open);
    signIn_ = prompt;
    return prompt;
}

QWidget* TrayPopover::buildGlass() {
    auto* body = new QWidget(this);
    const auto [layout, header] = startBody(body);
    auto* gear =
        new OLIconButton(QStringLiteral("icon-settings-sliders"), QStringLiteral("Settings"), 26, body);
    // The gear opens the main window straight on Settings, only switching section in the ready
    // phase.
    connect(gear, &OLIconButton::clicked, this, [this] { openApp(AppSection::settings); });
    header->addWidget(gear, 0, Qt::AlignVCenter);

    if (shape_.status) {
        auto* block = new QWidget(body);
        auto* blockLayout = new QVBoxLayout(block);
        blockLayout->setContentsMargins(0, 6, 0, 0);
        blockLayout->setSpacing(spacing);
        const std::optional<PrimaryAction> action = shape_.action;
        orb_ = new KeldraOrb(
            HealthPresentation{app_.health(), app_.popoverTheme()}, std::nullopt, 120, QString(),
            [this] {
                // The orb reads the action at click time, not the one captured at build, and opens
                // Overview when there is none.
                if (const auto current = app_.primaryAction()) {
                    runPrimaryAction(*current);
                } else {
                    openApp(AppSection::overview);
                }
            },
            block);
        // The button under it does what the orb does: Tab meets the action once, not twice in a row (the
        // pointer and a reader's press still reach the orb).
        orb_->setFocusPolicy(Qt::NoFocus);
        blockLayout->addWidget(orb_, 0, Qt::AlignHCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(6);
        title_ = new OLText(QString(), glassTitleStyle, OLColor::textPrimary, block);
        title_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        texts->addWidget(title_);
        line_ = new OLText(QString(), OLTextStyle::mono, OLColor::textSecondary, block);
        line_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        texts->addWidget(line_);
        blockLayout->addLayout(texts);
        // running is part of Shape, so a run starting or ending rebuilds the block with or without
        // the bar.
        if (shape_.running) {
            auto* barHolder = new QWidget(block);
            auto* barLayout = new QHBoxLayout(barHolder);
            barLayout->setContentsMargins(8, 0, 8, 0);
            bar_ = runBar(barHolder);
            barLayout->addWidget(bar_);
            blockLayout->addWidget(barHolder);
        }
        auto* pills = new QHBoxLayout;
        pills->setSpacing(10);
        storagePill_ = new StatPill(block);
        secondPill_ = new StatPill(block);
        pills->addWidget(storagePill_, 1);
        pills->addWidget(secondPill_, 1);
        blockLayout->addLayout(pills);
        if (action) {
            primary_ = new OLButton(actionTitle(*action), OLButtonKind::primary, block);
            // An action without a glass icon gets an empty icon name.
            primary_->setIconName(
                QString::fromStdString(primaryActionGlassIcon(*action).value_or(std::string())));
            primary_->setFullWidth(true);
            // The captured action stays current: a change of action changes Shape, which replaces
            // this button.
            connect(primary_, &OLButton::clicked, this, [this, action] { runPrimaryAction(*action); });
            blockLayout->addWidget(primary_);
        }
        status_ = block;
        layout->addWidget(block);
    } else {
        layout->addWidget(buildSignIn(body));
    }

    layout->addWidget(buildDivider(body, 4));
    auto* footer = new QHBoxLayout;
    auto* open = new OLButton(QStringLiteral("Open Orlivane Keldra"), OLButtonKind::text, body);
    open->setFixedHeight(34);
    connect(open, &OLButton::clicked, this, [this] { openApp(AppSection::overview); });
    footer->addWidget(open, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    // Quit is a text link, not a button, so it reads as secondary to the Open button beside it.
    auto* quit = new TextLink(QStringLiteral("Quit"), quitStyle, OLColor::textSecondary, body);
    connect(quit, &TextLink::clicked, this, &TrayPopover::quitApp);
    footer->addWidget(quit, 0, Qt::AlignVCenter);
    layout->addLayout(footer);
    footerOpen_ = open;
    footerQuit_ = quit;
    return body;
}

QWidget* TrayPopover::buildSignal() {
    auto* body = new QWidget(this);
    const auto [layout, header] = startBody(body);
    // The chip starts empty; updateValues sets its label and tone from health on every refresh,
    // even in the sign-in case.
    chip_ = new StatusChip(QString(), StatusTone::secure, true, false, body);
    header->addWidget(chip_, 0, Qt::AlignVCenter);

    if (shape_.status) {
        auto* block = new QWidget(body);
        auto* blockLayout = new QVBoxLayout(block);
        blockLayout->setContentsMargins(0, 0, 0, 0);
        blockLayout->setSpacing(spacing);
        title_ = new OLText(QString(), signalStatusStyle, OLColor::textPrimary, block);
        title_->setMaxLines(1);
        // The status word stays on one line, shrinking to 60% of its size before it is cut.
        title_->setMinimumScale(0.6);
        blockLayout->addWidget(title_);
        if (shape_.running) {
            // A running run's counts, speed and target, and its bar, as the glass layout shows them.
            line_ = new OLText(QString(), OLTextStyle::mono, OLColor::textSecondary, block);
            blockLayout->addWidget(line_);
            bar_ = runBar(block);
            blockLayout->addWidget(bar_);
        }
        data_ = new DataList({}, 38, block);
        blockLayout->addWidget(data_);
        auto* upload = new QHBoxLayout;
        upload->addWidget(
            new OLText(QStringLiteral("UPLOAD \u00B7 60S"), OLTextStyle::eyebrow, OLColor::textMuted, block),
            0, Qt::AlignVCenter);
        upload->addStretch(1);
        speed_ = new OLText(QString(), OLTextStyle::mono, OLColor::textMuted, block);
        upload->addWidget(speed_, 0, Qt::AlignVCenter);
        blockLayout->addLayout(upload);
        // The chart is seeded with the current samples; updateValues replaces them on every
        // refresh.
        chart_ = new ThroughputChart(app_.throughput(), 60, false, 48, block);
        blockLayout->addWidget(chart_);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        // The block has its own Open app button; the footer link below does the same.
        auto* open = new OLButton(QStringLiteral("Open app"), OLButtonKind::secondary, block);
        open->setFullWidth(true);
        connect(open, &OLButton::clicked, this, [this] { openApp(AppSection::overview); });
        buttons->addWidget(open, 1);
        if (const std::optional<PrimaryAction> action = shape_.action) {
            primary_ = new OLButton(actionTitle(*action), OLButtonKind::primary, block);
            primary_->setFullWidth(true);
            connect(primary_, &OLButton::clicked, this, [this, action] { runPrimaryAction(*action); });
            buttons->addWidget(primary_, 1);
        }
        blockLayout->addLayout(buttons);
        status_ = block;
        layout->addWidget(block);
    } else {
        layout->addWidget(buildSignIn(body));
    }

    layout->addWidget(buildDivider(body, 0));
    auto* footer = new QHBoxLayout;
    auto* open = new TextLink(QStringLiteral("OPEN APP Ctrl+O"), footerStyle(),
                              accentColor(app_.popoverTheme()), body);
    connect(open, &TextLink::clicked, this, [this] { openApp(AppSection::overview); });
    footer->addWidget(open, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    auto* quit = new TextLink(QStringLiteral("QUIT Ctrl+Q"), footerStyle(), OLColor::textMuted, body);
    connect(quit, &TextLink::clicked, this, &TrayPopover::quitApp);
    footer->addWidget(quit, 0, Qt::AlignVCenter);
    layout->addLayout(footer);
    footerOpen_ = open;
    openLink_ = open;
    footerQuit_ = quit;

    // Only the signal layout answers these keys, while its window is the active one.
    openShortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), body);
    // With WindowShortcut the keys fire only while the popover's window is active.
    openShortcut_->setContext(Qt::WindowShortcut);
    connect(openShortcut_, &QShortcut::activated, this, [this] { openApp(AppSection::overview); });
    quitShortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), body);
    quitShortcut_->setContext(Qt::WindowShortcut);
    connect(quitShortcut_, &QShortcut::activated, this, &TrayPopover::quitApp);
    return body;
}

void TrayPopover::updateValues() {
    const OLTheme theme = app_.popoverTheme();
    // Built once per call and shared by the chip, the title and the orb, so all of them follow the
    // same health.
    const HealthPresentation presentation{app_.health(), theme};
    const bool running = app_.isRunning();
    const std::optional<double> fraction = app_.runMeter().fraction();
    if (chip_) {
        chip_->setLabel(QString::fromStdString(chipLabel(app_.health())));
        chip_->setTone(chipTone(app_.health()));
    }
    if (openLink_) {
        // An accent change does not rebuild the layout, so the accent-coloured link follows it here.
        openLink_->setColor(accentColor(theme));
    }
    // Without a status block only the chip and link above apply; the sign-in prompt has no live
    // values.
    if (!status_) {
        return;
    }
    const std::optional<PrimaryAction> action = app_.primaryAction();
    if (line_) {
        line_->setText(QString::fromStdString(app_.progressLine()));
    }
    // The bar exists only in a body built while running; if the run has since ended, it is set
    // idle until the pending rebuild removes it.
    if (bar_ && running) {
        showRunOn(*bar_, app_.runMeter(), app_.progress());
    } else if (bar_) {
        bar_->setBusy(false);
    }
    if (signal_) {
        title_->setText(QString::fromStdString(presentation.shortStatus()));
        title_->setColor(presentation.toneColor());
        data_->setRows(popoverRows(app_));
        if (running) {
            // A number of "12.5" with a unit of "MB/s" shows as "12.5↑ MB/s" in the accent colour;
            // when idle, an em dash in the muted colour.
            const ThroughputText speed = formatThroughput(app_.currentSpeed());
            speed_->setText(QString::fromStdString(speed.number) + QStringLiteral("\u2191 ") +
                            QString::fromStdString(speed.unit));
            speed_->setColor(accentColor(theme));
        } else {
            speed_->setText(QStringLiteral("\u2014"));
            speed_->setColor(OLColor::textMuted);
        }
        // The chart gets the samples on every refresh, not only on throughputChanged.
        chart_->setSamples(app_.throughput());
        return;
    }
    // From here on the glass layout is built, so the orb, title and pills exist whenever status_
    // is set.
    orb_->setPresentation(presentation);
    // Without a run the orb gets no progress, even if the meter still holds a fraction.
    orb_->setProgress(running ? fraction : std::nullopt);
    // A reader hears the action the orb performs, or the health title when no action is available.
    orb_->setAccessibilityAction(action ? actionTitle(*action)
                                        : QString::fromStdString(presentation.title()));
    title_->setText(QString::fromStdString(presentation.title()));
    if (const auto& status = app_.keldraStatus()) {
        // The same figures as storageUsedText, split so the percent sits in the pill's smaller
        // extra text.
        storagePill_->set(QStringLiteral("Keldra"),
                          QString::fromStdString(formatByteCount(status->usedBytes.value)),
                          QString::fromStdString(storagePercent(*status)));
    } else {
        storagePill_->set(QStringLiteral("Keldra"), QStringLiteral("\u2014"), std::nullopt);
    }
    // While running, the second pill shows the upload speed with its unit as the extra; otherwise
    // it shows the backed-up file count with no extra.
    if (running) {
        const ThroughputText speed = formatThroughput(app_.currentSpeed());
        secondPill_->set(QStringLiteral("Up"), QString::fromStdString(speed.number),
                         QString::fromStdString(speed.unit));
    } else {
        secondPill_->set(QStringLiteral("Files"),
                         QString::fromStdString(formatCount(app_.backedUpFileCount())), std::nullopt);
    }
}

void TrayPopover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Fills the whole widget with the panel colour of the current theme, so the popover window
    // shows no system background.
    painter.fillRect(rect(), panelBackground(theme()).qcolor());
}

} // namespace keldra
