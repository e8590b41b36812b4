// Every section page in the real window, both styles, at the default and the minimum window size: nothing
// sticks out of what its parent shows (a glow reaches past its control, never past a parent that cuts it)
// or past the window's right edge, no page needs a sideways scroll, no data text and no button title is
// cut, no text is cut without "…", no text sits under a scroll bar, no wrapped text is shorter than its
// lines, and every main action shows without scrolling. Harder states (long names, a long history) are
// drawn once per style at the minimum size.

#include "app/model/RestoreModel.h"
#include "design/button/OLButton.h"
#include "design/button/OLIconButton.h"
#include "design/controls/OLMenuPicker.h"
#include "design/controls/OLSearchField.h"
#include "design/data/RunLogList.h"
#include "design/orb/KeldraOrb.h"
#include "design/orb/OrbHalo.h"
#include "design/text/OLText.h"
#include "design/text/PaintedText.h"
#include "desktop/MainWindow.h"
#include "gallery/RestoreGalleryDrive.h"
#include "gallery/fake/FakeAppModel.h"
#include "gallery/fake/FakeStates.h"
#include "onboarding/settings/SettingsView.h"
#include "restore/model/RestoreSource.h"
#include "restore/tree/RestoreNode.h"
#include "screens/activity/ActivityView.h"
#include "screens/activity/RunList.h"
#include "screens/activity/RunRow.h"
#include "screens/overview/GlassOverview.h"
#include "screens/overview/SignalOverview.h"
#include "screens/restore/RestoreView.h"
#include "screens/root/RootView.h"
#include "screens/shell/SectionNames.h"
#include "tests/support/QtApp.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAction>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>

namespace keldra {
namespace {

// A text of at most this many characters holds data (a date, a count, a status, a short name) and is never
// cut; a longer one (a path, a long name, a message) may be cut but keeps room for at least
// `elidedFloorCharacters` of its characters.
constexpr qsizetype shortTextLength = 24;
constexpr int elidedFloorCharacters = 8;
// How close a text may come to a scroll bar beside it.
constexpr int scrollBarClearance = 4;
const QChar ellipsis(0x2026);

struct Scene {
    AppSection section;
    std::optional<SettingsTab> tab;
    const char* state;
    OLStyle style;
    QSize size;
};

void PrintTo(const Scene& scene, std::ostream* out) {
    *out << sectionTitle(scene.section).toStdString()
         << (scene.tab ? " " + settingsTabTitle(*scene.tab).toStdString() : std::string()) << " "
         << scene.state << (scene.style == OLStyle::glass ? " glass " : " signal ") << scene.size.width()
         << "x" << scene.size.height();
}

std::string describe(const QWidget* widget) {
    std::string text = widget->metaObject()->className();
    if (const auto* label = qobject_cast<const OLText*>(widget)) {
        text += " \"" + label->text().toStdString() + "\"";
    } else if (const auto* button = qobject_cast<const OLButton*>(widget)) {
        text += " \"" + button->title().toStdString() + "\"";
    }
    for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        text += std::string(" < ") + up->metaObject()->className();
    }
    return text;
}

// The directions in which a parent shows more of its child by scrolling.
struct Scrolls {
    bool across = false;
    bool down = false;
};

Scrolls scrollsOf(const QWidget* parent) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
    if (!area || area->viewport() != parent) {
        return {};
    }
    return {area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff,
            area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff};
}

std::string rectText(const QRectF& box) {
    return std::to_string(qRound(box.x())) + "," + std::to_string(qRound(box.y())) + " " +
           std::to_string(qRound(box.width())) + "x" + std::to_string(qRound(box.height()));
}

// A line cut by the edge of its box, with no "…" to say so: an OLText whose line may not elide, a plain
// label's line, a line a widget paints itself.
void collectCutLines(const QWidget* widget, std::vector<std::string>& faults) {
    if (!widget->isVisible()) {
        return;
    }
    if (const auto* text = qobject_cast<const OLText*>(widget)) {
        const QRectF ink = text->inkRect();
        if (ink.left() < -0.5 || ink.right() > text->width() + 0.5) {
            faults.push_back("text cut without an ellipsis (" + rectText(ink) + " in " +
                             std::to_string(text->width()) + "): " + describe(widget));
        }
    } else if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->wordWrap()) {
        const QFontMetricsF metrics(label->font());
        for (const QString& line : label->text().split(QLatin1Char('\n'))) {
            if (metrics.horizontalAdvance(line) > label->contentsRect().width() + 0.5) {
                faults.push_back("label line cut without an ellipsis (\"" + line.toStdString() + "\" in " +
                                 std::to_string(label->contentsRect().width()) + "): " + describe(widget));
            }
        }
    }
    if (const auto* painted = dynamic_cast<const PaintedTexts*>(widget)) {
        for (const PaintedLine& line : painted->paintedLines()) {
            if (line.advance > line.box.width() + 0.5 || line.box.right() > widget->width() + 0.5) {
                faults.push_back("painted line cut without an ellipsis (\"" + line.shown.toStdString() +
                                 "\", " + std::to_string(qRound(line.advance)) + " wide in " +
                                 rectText(line.box) + "): " + describe(widget));
            }
        }
    }
}

// The part of `widget` its ancestors up to `root` show, in root's coordinates.
QRect shownRect(const QWidget* widget, const QWidget* root, QRect box) {
    box.translate(widget->mapTo(root, QPoint(0, 0)));
    for (const QWidget* up = widget->parentWidget(); up && up != root; up = up->parentWidget()) {
        box &= QRect(up->mapTo(root, QPoint(0, 0)), up->size());
    }
    return box & root->rect();
}

// What the window's right edge cuts, and texts under (or touching) a scroll bar that shows beside them.
void collectCoveredTexts(QWidget* root, std::vector<std::string>& faults) {
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        if (widget->isVisible() && !widget->isWindow() &&
            widget->mapTo(root, QPoint(widget->width(), 0)).x() > root->width()) {
            // Only the outermost one: what it holds goes with it.
            const QWidget* parent = widget->parentWidget();
            if (!parent || parent == root ||
                parent->mapTo(root, QPoint(parent->width(), 0)).x() <= root->width()) {
                faults.push_back("past the window's right edge: " + describe(widget));
            }
        }
    }
    for (const QAbstractScrollArea* area : root->findChildren<QAbstractScrollArea*>()) {
        const QScrollBar* bar = area->verticalScrollBar();
        if (!area->isVisible() || !bar->isVisible()) {
            continue;
        }
        const QRect barBox(bar->mapTo(root, QPoint(0, 0)), bar->size());
        const auto check = [&](const QWidget* text, QRectF ink) {
            const QRect shown = shownRect(text, root, ink.toAlignedRect());
            if (shown.isEmpty() || shown.bottom() < barBox.top() || shown.top() > barBox.bottom()) {
                return;
            }
            if (shown.right() >= barBox.left() - scrollBarClearance) {
                faults.push_back("text under a scroll bar (ends at " + std::to_string(shown.right()) +
                                 ", the bar starts at " + std::to_string(barBox.left()) +
                                 "): " + describe(text));
            }
        };
        for (const OLText* text : area->viewport()->findChildren<OLText*>()) {
            if (text->isVisible() && !text->text().isEmpty()) {
                check(text, text->inkRect());
            }
        }
        for (const QLabel* label : area->viewport()->findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().isEmpty()) {
                const QFontMetricsF metrics(label->font());
                double widest = 0;
                for (const QString& line : label->text().split(QLatin1Char('\n'))) {
                    widest = std::max(widest, metrics.horizontalAdvance(line));
                }
                const QRect inside = label->contentsRect();
                const double left =
                    (label->alignment() & Qt::AlignRight) ? inside.right() - widest : inside.left();
                check(label, QRectF(left, inside.top(), widest, inside.height()));
            }
        }
    }
}

void collectFaults(const QWidget* widget, std::vector<std::string>& faults) {
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(widget)) {
        if (area->horizontalScrollBar()->maximum() > 0) {
            faults.push_back("needs a sideways scroll: " + describe(widget));
        }
    }
    if (const auto* label = qobject_cast<const OLText*>(widget); label && label->isElided()) {
        if (label->text().size() <= shortTextLength) {
            faults.push_back("data text cut: " + describe(widget));
        } else if (label->width() <
                   elidedFloorCharacters * QFontMetrics(label->styleFont()).averageCharWidth()) {
            faults.push_back("text cut below the floor: " + describe(widget));
        }
    }
    if (const auto* label = qobject_cast<const OLText*>(widget);
        label && label->isVisible() && label->height() < label->heightForWidth(label->width())) {
        faults.push_back("wrapped text cut short (" + std::to_string(label->height()) + " of " +
                         std::to_string(label->heightForWidth(label->width())) + "): " + describe(widget));
    }
    if (const auto* button = qobject_cast<const OLButton*>(widget);
        button && button->width() < button->sizeHint().width()) {
        faults.push_back("button title cut: " + describe(widget));
    }
    collectCutLines(widget, faults);
    const Scrolls scrolls = scrollsOf(widget);
    const QRect area = widget->rect();
    for (const QObject* object : widget->children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        if (!child || !child->isVisible() || child->isWindow()) {
            continue;
        }
        const QRect box = child->geometry();
        const bool outAcross = box.left() < area.left() || box.right() > area.right();
        const bool outDown = box.top() < area.top() || box.bottom() > area.bottom();
        if ((outAcross && !scrolls.across) || (outDown && !scrolls.down)) {
            faults.push_back("sticks out of its parent (" + std::to_string(box.x()) + "," +
                             std::to_string(box.y()) + " " + std::to_string(box.width()) + "x" +
                             std::to_string(box.height()) + " in " + std::to_string(area.width()) + "x" +
                             std::to_string(area.height()) + "): " + describe(child));
        }
        collectFaults(child, faults);
    }
}

// A glow reaches past its orb on purpose: the whole of it, as far as the page it stands on goes, is drawn.
void collectCutGlows(QWidget* root, std::vector<std::string>& faults) {
    for (KeldraOrb* orb : root->findChildren<KeldraOrb*>()) {
        auto* halo = dynamic_cast<OrbHalo*>(orb->halo());
        if (!orb->isVisible() || !halo) {
            continue;
        }
        // The page the orb stands on: the content of the nearest scroll area, else the window.
        QWidget* page = root;
        for (QWidget* up = orb->parentWidget(); up; up = up->parentWidget()) {
            const auto* area =
                up->parentWidget()
                    ? qobject_cast<const QAbstractScrollArea*>(up->parentWidget()->parentWidget())
                    : nullptr;
            if (area && area->viewport() == up->parentWidget()) {
                page = up;
                break;
            }
        }
        const auto inPage = [page](const QWidget* widget) {
            QRect box(widget->mapTo(page, QPoint(0, 0)), widget->size());
            for (const QWidget* up = widget->parentWidget(); up && up != page; up = up->parentWidget()) {
                box &= QRect(up->mapTo(page, QPoint(0, 0)), up->size());
            }
            return box;
        };
        const int margin = static_cast<int>(std::ceil(halo->reach()));
        const QRect square = inPage(orb).adjusted(-margin, -margin, margin, margin);
        QRegion drawn(inPage(halo));
        for (QWidget* layer : halo->outerLayers()) {
            drawn += inPage(layer);
        }
        const QRegion cut = QRegion(square).subtracted(drawn);
        if (!cut.isEmpty()) {
            const QRect box = cut.boundingRect();
            faults.push_back("glow cut (" + std::to_string(box.x()) + "," + std::to_string(box.y()) + " " +
                             std::to_string(box.width()) + "x" + std::to_string(box.height()) +
                             " not drawn of " + std::to_string(square.width()) + "x" +
                             std::to_string(square.height()) + "): " + describe(orb));
        }
    }
}

// The real window at the scene's size: the menu bar (the application's menus' titles) above the content.
struct Window {
    explicit Window(const Scene& scene) {
        model.persistStyle(scene.style);
        applyFakeState(model, scene.state);
        model.setSection(scene.section);
        if (scene.section == AppSection::restore) {
            gallery::listScriptedDrive(model);
        }
        main = std::make_unique<MainWindow>();
        for (const char* menu : {"&File", "&Backup", "&Go"}) {
            main->menuBar()->addMenu(QString::fromLatin1(menu));
        }
        root = new RootView(model);
        main->setRootView(root);
        main->resize(scene.size);
        main->show();
        test::drainEvents();
        if (scene.section == AppSection::restore) {
            gallery::openScriptedFile(root);
        }
        if (scene.tab) {
            auto* settings = root->findChild<SettingsView*>();
            EXPECT_NE(settings, nullptr);
            if (settings) {
                settings->setTab(*scene.tab);
            }
        }
        test::drainEvents();
    }

    FakeAppModel model;
    std::unique_ptr<MainWindow> main;
    // The window's content, where every check looks.
    RootView* root = nullptr;
};

const QSize defaultSize(1200, 760);
const QSize minimumSize(RootView::minimumWidth, RootView::minimumHeight);

std::vector<Scene> scenes() {
    const struct {
        AppSection section;
        std::optional<SettingsTab> tab;
        const char* state;
    } pages[] = {
        {AppSection::overview, std::nullopt, "full-running"},
        {AppSection::overview, std::nullopt, "full-review"},
        {AppSection::backups, std::nullopt, "full-running"},
        {AppSection::restore, std::nullopt, "full-review"},
        {AppSection::activity, std::nullopt, "full-running"},
        {AppSection::activity, std::nullopt, "full-review"},
        {AppSection::settings, SettingsTab::general, "full-review"},
        {AppSection::settings, SettingsTab::backup, "full-review"},
        {AppSection::settings, SettingsTab::encryption, "full-review"},
        {AppSection::settings, SettingsTab::appearance, "full-review"},
        {AppSection::settings, SettingsTab::account, "full-review"},
    };
    std::vector<Scene> all;
    for (const auto& page : pages) {
        for (OLStyle style : {OLStyle::glass, OLStyle::signal}) {
            for (QSize size : {defaultSize, minimumSize}) {
                all.push_back({page.section, page.tab, page.state, style, size});
            }
        }
    }
    return all;
}

std::string sceneName(const testing::TestParamInfo<Scene>& info) {
    const Scene& scene = info.param;
    std::string name = sectionTitle(scene.section).toStdString();
    if (scene.tab) {
        name += settingsTabTitle(*scene.tab).toStdString();
    }
    name += std::string("_") + scene.state + "_" + (scene.style == OLStyle::glass ? "glass" : "signal") +
            "_" + std::to_string(scene.size.width()) + "x" + std::to_string(scene.size.height());
    for (char& c : name) {
        if (c == '-') {
            c = '_';
        }
    }
    return name;
}

// Whether every pixel of `widget` shows in `root`: no ancestor, a scroll area's viewport included, cuts it.
bool showsWhole(const QWidget* widget, const QWidget* root) {
    const QRect full(widget->mapTo(root, QPoint(0, 0)), widget->size());
    QRect shown = full & root->rect();
    for (const QWidget* up = widget->parentWidget(); up && up != root; up = up->parentWidget()) {
        shown &= QRect(up->mapTo(root, QPoint(0, 0)), up->size());
    }
    return widget->isVisible() && shown == full;
}

class WindowLayout : public testing::TestWithParam<Scene> {};

TEST_P(WindowLayout, EveryPageFitsItsWindow) {
    Window window(GetParam());
    // The window keeps the size asked for: its content needs no more.
    EXPECT_EQ(window.main->size(), GetParam().size);
    std::vector<std::string> faults;
    collectFaults(window.root, faults);
    collectCutGlows(window.root, faults);
    collectCoveredTexts(window.root, faults);
    // A page's main actions show without scrolling.
    for (const OLButton* button : window.root->findChildren<OLButton*>()) {
        if (button->isVisible() && button->kind() == OLButtonKind::primary &&
            !showsWhole(button, window.root)) {
            faults.push_back("main action needs a scroll: " + describe(button));
        }
    }
    for (const std::string& fault : faults) {
        ADD_FAILURE() << fault;
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, WindowLayout, testing::ValuesIn(scenes()), sceneName);

TEST(WindowLayout, TheOverviewsMainButtonShowsWithoutScrolling) {
    const struct {
        const char* state;
        QSize size;
    } cases[] = {{"full-review", defaultSize},
                 {"full-review", minimumSize},
                 {"ready-protected", minimumSize},
                 {"full-running", minimumSize}};
    for (const OLStyle style : {OLStyle::glass, OLStyle::signal}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(style == OLStyle::glass ? "glass " : "signal ") + c.state + " " +
                         std::to_string(c.size.width()));
            Window window({AppSection::overview, std::nullopt, c.state, style, c.size});
            QWidget* primary = nullptr;
            if (style == OLStyle::signal) {
                auto* overview = window.root->findChild<SignalOverview*>();
                ASSERT_NE(overview, nullptr);
                primary = overview->actionControl();
            } else {
                auto* overview = window.root->findChild<GlassOverview*>();
                ASSERT_NE(overview, nullptr);
                const auto buttons = overview->findChildren<OLButton*>();
                const auto found = std::find_if(buttons.begin(), buttons.end(), [](OLButton* button) {
                    return button->isVisible() && button->kind() == OLButtonKind::primary;
                });
                ASSERT_NE(found, buttons.end());
                primary = *found;
                EXPECT_EQ(overview->scrollArea()->verticalScrollBar()->value(), 0);
            }
            ASSERT_NE(primary, nullptr);
            EXPECT_TRUE(showsWhole(primary, window.root))
                << "at " << primary->mapTo(window.root, QPoint(0, 0)).y() << " of " << window.root->height();
        }
    }
}

// Every fault the window check finds in `window`, as a user would see it.
void expectWhole(Window& window) {
    std::vector<std::string> faults;
    collectFaults(window.root, faults);
    collectCoveredTexts(window.root, faults);
    for (const std::string& fault : faults) {
        ADD_FAILURE() << fault;
    }
}

// Restore with a computer named in 70 characters, listed from the backup drive, with a file of a long name
// selected: the title and the controls stay whole and in the window, the picker's label is cut with "…"
// (its menu keeps the names whole), and the selection's path is cut with "…" clear of the card's scroll bar.
TEST(WindowLayout, RestoreWithLongNamesFitsTheMinimumWindow) {
    const std::string computer = "Ada Lovelace's studio workstation in the north wing, second floor desk";
    ASSERT_EQ(computer.size(), 70u);
    const std::string fileName =
        "Quarterly planning for the studio, final revision with the board's comments and all appendices.pdf";
    for (const OLStyle style : {OLStyle::glass, OLStyle::signal}) {
        SCOPED_TRACE(style == OLStyle::glass ? "glass" : "signal");
        Window window({AppSection::restore, std::nullopt, "full-review", style, minimumSize});
        RestoreModel* model = window.model.restoreModel();
        ASSERT_NE(model, nullptr);
        const RestoreSource drive = RestoreSource::drive(gallery::RestoreGalleryDrive::destinationID,
                                                         gallery::RestoreGalleryDrive::studioDevice);
        ASSERT_EQ(model->source(), drive);
        model->setSourceOptions({{RestoreSource::keldra(FlexID("folder-1")), keldraSourceLabel(computer)},
                                 {drive, driveSourceLabel("Studio", computer)}});
        ASSERT_TRUE(model->selection());
        const std::vector<RemoteEntry>& versions = model->selection()->versions;
        ASSERT_GE(versions.size(), 3u);
        model->setSelection(RestoreNode::makeFile("~/Documents/Reports/" + fileName, fileName,
                                                  {versions.begin(), versions.begin() + 3}));
        // The card rebuilds its parts after the change, then lays them out.
        test::drainEvents();
        test::drainEvents();

        auto* view = window.root->findChild<RestoreView*>();
        ASSERT_NE(view, nullptr);
        OLMenuPicker* picker = view->sourcePicker();
        ASSERT_NE(picker, nullptr);
        EXPECT_TRUE(showsWhole(picker, window.root));
        // Cut only where the room runs out (beside the glass sidebar), and then with "…".
        const QString label = QString::fromStdString(driveSourceLabel("Studio", computer));
        EXPECT_TRUE(picker->drawnLabel() == label || picker->drawnLabel().endsWith(ellipsis))
            << picker->drawnLabel().toStdString();
        if (style == OLStyle::glass) {
            EXPECT_NE(picker->drawnLabel(), label);
        }
        ASSERT_EQ(picker->menu()->actions().size(), 2);
        EXPECT_EQ(picker->menu()->actions().at(1)->text(),
                  QString::fromStdString(driveSourceLabel("Studio", computer)));
        EXPECT_TRUE(showsWhole(view->refreshButton(), window.root));
        EXPECT_TRUE(showsWhole(view->searchField(), window.root));
        auto* path = window.root->findChild<QLabel*>(QStringLiteral("selectionPath"));
        ASSERT_NE(path, nullptr);
        EXPECT_TRUE(path->text().contains(ellipsis)) << path->text().toStdString();
        expectWhole(window);
    }
}

// The nearest scroll area that scrolls `widget` up and down, below `root`.
const QAbstractScrollArea* scrollingAreaOf(const QWidget* widget, const QWidget* root) {
    for (const QWidget* up = widget->parentWidget(); up && up != root; up = up->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(up);
        if (area && area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && area->isAncestorOf(widget) &&
            area->viewport()->isAncestorOf(widget)) {
            return area;
        }
    }
    return nullptr;
}

// Activity with a long history at the minimum size: the page's texts are whole and clear of the scroll
// bars; the runs are in one scroll, never a list scrolling inside another scroll; the rows that show reach
// down to the foot of the page, so the list has the room the page has; and the list stays lazy, also when
// the keyboard goes to the last run.
TEST(WindowLayout, ActivityWithFortyRunsFitsTheMinimumWindow) {
    for (const OLStyle style : {OLStyle::glass, OLStyle::signal}) {
        SCOPED_TRACE(style == OLStyle::glass ? "glass" : "signal");
        Window window({AppSection::activity, std::nullopt, "full-review", style, minimumSize});
        std::vector<RunRecord> runs = window.model.runs();
        ASSERT_FALSE(runs.empty());
        const RunRecord last = runs.back();
        for (std::int64_t i = 1; runs.size() < 40; ++i) {
            RunRecord run = last;
            run.id = last.id - i;
            run.startedAt = last.startedAt - std::chrono::hours(26 * i);
            run.finishedAt = run.startedAt + std::chrono::minutes(12);
            runs.push_back(run);
        }
        window.model.setRuns(runs);
        test::drainEvents();
        expectWhole(window);

        auto* view = window.root->findChild<ActivityView*>();
        ASSERT_NE(view, nullptr);
        const QWidget* root = window.root;
        int shownBottom = 0;
        int shownRows = 0;
        for (const RunRow* row : view->rows()) {
            const QRect shown = shownRect(row, root, row->rect());
            if (!row->isVisible() || shown.isEmpty()) {
                continue;
            }
            ++shownRows;
            shownBottom = std::max(shownBottom, shown.bottom() + 1);
            const QAbstractScrollArea* area = scrollingAreaOf(row, view);
            ASSERT_NE(area, nullptr) << row->startedText().toStdString();
            EXPECT_EQ(scrollingAreaOf(area, view), nullptr)
                << "the run list scrolls inside another scroll: " << describe(area);
        }
        // The page's foot: the window's bottom less the page's bottom margin, less part of a row.
        const int foot = view->mapTo(root, QPoint(0, view->height())).y() - 32;
        EXPECT_GE(shownBottom, foot - runRowHeight / 2) << shownRows << " rows show";
        EXPECT_LT(view->rows().size(), runs.size()) << "the run list built a row for every run";

        // The keyboard's End goes to the oldest run, which shows whole; the list is still lazy.
        RunRow* first = view->runList()->rowOf(runs.front().id);
        ASSERT_NE(first, nullptr);
        first->setFocus(Qt::TabFocusReason);
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
        QCoreApplication::sendEvent(first, &end);
        test::drainEvents();
        RunRow* oldest = view->runList()->rowOf(runs.back().id);
        ASSERT_NE(oldest, nullptr);
        EXPECT_EQ(view->selectedID(), runs.back().id);
        EXPECT_TRUE(showsWhole(oldest, root));
        EXPECT_LT(view->rows().size(), runs.size()) << "the run list built a row for every run";
    }
}

// Two drives of one name are told apart by their folders in the runs' triggers ("Manual · Backup
// (~/drives/b/Backup)"): the triggers give way, cut with "…" (their whole text in the tooltip and the row's
// name), never the page's columns: the run's card stands where it stands with short triggers, beside the
// list at the default size.
TEST(WindowLayout, ActivityKeepsItsColumnsWithDrivesOfOneLongName) {
    const std::string longTrigger = "Manual \u00B7 Backup (~/drives/b/Backup)";
    int cut = 0;
    for (const OLStyle style : {OLStyle::glass, OLStyle::signal}) {
        for (const QSize size : {defaultSize, minimumSize}) {
            SCOPED_TRACE(std::string(style == OLStyle::glass ? "glass " : "signal ") +
                         std::to_string(size.width()));
            const auto sideBelow = [&](const std::vector<std::string>& triggers, Window& window) {
                std::vector<RunRecord> runs = window.model.runs();
                for (std::size_t i = 0; i < runs.size(); ++i) {
                    runs[i].trigger = triggers[i % triggers.size()];
                }
                window.model.setRuns(runs);
                test::drainEvents();
                auto* view = window.root->findChild<ActivityView*>();
                return view && view->isSideBelow();
            };
            Window plain({AppSection::activity, std::nullopt, "full-review", style, size});
            const bool plainBelow = sideBelow({"Manual", "Scheduled"}, plain);
            Window named({AppSection::activity, std::nullopt, "full-review", style, size});
            const bool namedBelow = sideBelow({"Manual \u00B7 Backup (~/drives/a/Backup)", longTrigger,
                                               "Scheduled \u00B7 Backup (~/drives/a/Backup)"},
                                              named);
            EXPECT_EQ(namedBelow, plainBelow) << "a long trigger moved the run's card";
            if (size == defaultSize) {
                EXPECT_FALSE(namedBelow) << "the run's card went below the list";
            }
            expectWhole(named);

            auto* view = named.root->findChild<ActivityView*>();
            ASSERT_NE(view, nullptr);
            ASSERT_NE(view->detailCard(), nullptr);
            if (!namedBelow) {
                const QRect card(view->detailCard()->mapTo(named.root, QPoint(0, 0)),
                                 view->detailCard()->size());
                EXPECT_LT(card.top(), named.root->height() / 2) << "the card stands low on the page";
            }
            // The row of a long trigger: cut where it must be, its whole text in its tooltip and its name.
            const QString whole = QString::fromStdString(longTrigger);
            RunRow* row = nullptr;
            for (RunRow* candidate : view->rows()) {
                if (candidate->isVisible() && candidate->run().trigger == longTrigger) {
                    row = candidate;
                }
            }
            ASSERT_NE(row, nullptr);
            OLText* trigger = nullptr;
            for (OLText* text : row->findChildren<OLText*>()) {
                if (text->text() == whole) {
                    trigger = text;
                }
            }
            ASSERT_NE(trigger, nullptr);
            trigger->drawnLines();
            if (trigger->isElided()) {
                ++cut;
                QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), trigger->mapToGlobal(QPoint(2, 2)));
                QCoreApplication::sendEvent(trigger, &help);
                EXPECT_EQ(QToolTip::text(), whole);
                QToolTip::hideText();
            }
            QAccessibleInterface* reading = QAccessible::queryAccessibleInterface(row);
            ASSERT_NE(reading, nullptr);
            EXPECT_TRUE(reading->text(QAccessible::Name).contains(whole))
                << reading->text(QAccessible::Name).toStdString();
        }
    }
    EXPECT_GT(cut, 0) << "no trigger was cut: the case shows nothing";
}

// Two drives of one long name in folders that differ in one letter ("~/drives/x/Family archive…" and
// "~/drives/y/…"), wherever they are listed (Activity's rows and the run's card, the Backups title, both
// Overviews), in both styles at both sizes: each is drawn with the letter that tells it apart, so the two
// differ as drawn, and its whole name stays in its tooltip and in what a reader hears.
TEST(WindowLayout, TwoDrivesOfOneLongNameAreDrawnApart) {
    const QString name = QStringLiteral("Family archive offsite copy for the long winter 2026");
    for (const OLStyle style : {OLStyle::glass, OLStyle::signal}) {
        for (const QSize size : {defaultSize, minimumSize}) {
            for (const AppSection section :
                 {AppSection::activity, AppSection::backups, AppSection::overview}) {
                SCOPED_TRACE(std::string(style == OLStyle::glass ? "glass " : "signal ") +
                             std::to_string(size.width()) + " " + sectionTitle(section).toStdString());
                Window window({section, std::nullopt, "full-drives-of-one-name", style, size});
                // Each drawn name or trigger, by the folder letter its whole text names.
                std::map<QString, QStringList> drawn;
                for (OLText* text : window.root->findChildren<OLText*>()) {
                    const qsizetype at = text->text().indexOf(QStringLiteral("/drives/"));
                    if (!text->isVisible() || !text->text().contains(name) || at < 0) {
                        continue;
                    }
                    const QString letter = text->text().mid(at + 8, 1);
                    const QString line = text->drawnLines().join(u'\n');
                    drawn[letter] << line;
                    EXPECT_TRUE(line.contains(letter + QStringLiteral("/"))) << "drawn without what tells it "
                                                                                "apart: "
                                                                             << line.toStdString();
                    if (text->isElided()) {
                        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), text->mapToGlobal(QPoint(2, 2)));
                        QCoreApplication::sendEvent(text, &help);
                        EXPECT_EQ(QToolTip::text(), text->text());
                        QToolTip::hideText();
                    }
                    EXPECT_EQ(text->accessibleName(), text->text());
                }
                ASSERT_TRUE(drawn.contains(QStringLiteral("x")) && drawn.contains(QStringLiteral("y")))
                    << "the two drives are not both drawn";
                for (const QString& x : drawn[QStringLiteral("x")]) {
                    EXPECT_FALSE(drawn[QStringLiteral("y")].contains(x)) << x.toStdString();
                }
                if (section == AppSection::activity) {
                    // The rows' and the card's triggers: the first two runs copied to one drive each.
                    auto* view = window.root->findChild<ActivityView*>();
                    ASSERT_NE(view, nullptr);
                    QStringList triggers;
                    for (const RunRow* row : view->rows()) {
                        if (row->isVisible() && row->run().trigger.find("Manual") == 0) {
                            triggers << row->triggerText()->drawnLines().join(u'\n');
                            QAccessibleInterface* reading =
                                QAccessible::queryAccessibleInterface(const_cast<RunRow*>(row));
                            ASSERT_NE(reading, nullptr);
                            EXPECT_TRUE(reading->text(QAccessible::Name)
                                            .contains(QString::fromStdString(row->run().trigger)));
                        }
                    }
                    ASSERT_EQ(triggers.size(), 2);
                    EXPECT_NE(triggers[0], triggers[1]);
                    // The result column takes only what its widest result needs: the rest goes to the
                    // triggers.
                    const RunRow* first = view->rows().front();
                    int needed = 0;
                    for (const RunRecord& run : window.model.runs()) {
                        needed = std::max(needed, first->resultMinimumWidth(run.status));
                    }
                    for (const OLText* text : first->findChildren<OLText*>()) {
                        if (text->text() == first->resultText()) {
                            EXPECT_LE(text->parentWidget()->width(), needed);
                        }
                    }
                }
                expectWhole(window);
            }
        }
    }
}

// The status sentence grows after the page was drawn (a short one, then a long one): it gets the height its
// lines need at its width, in both styles and at both sizes, and the main button stays in view.
TEST(WindowLayout, TheStatusSentenceGrowsWithoutBeingCut) {
    const std::string shortSentence = "All caught up.";
    const std::string longSentence =
        "Everything that changed is encrypted on this computer and uploaded since the last backup. Backups "
        "are kept for 30 days, and older versions are tidied away on the next run after that.";
    for (const OLStyle style : {OLStyle::glass, OLStyle::signal}) {
        for (const QSize size : {defaultSize, minimumSize}) {
            SCOPED_TRACE(std::string(style == OLStyle::glass ? "glass " : "signal ") +
                         std::to_string(size.width()));
            // Glass shows the sentence under the headline only when the health has news.
            Window window({AppSection::overview, std::nullopt, "full-review", style, size});
            window.model.setHealth(BackupHealth::attention());
            window.model.setStatusSentence(shortSentence);
            test::drainEvents();
            window.model.setStatusSentence(longSentence);
            test::drainEvents();
            OLText* sentence = nullptr;
            for (OLText* text : window.root->findChildren<OLText*>()) {
                if (text->isVisible() && text->text() == QString::fromStdString(longSentence)) {
                    sentence = text;
                }
            }
            ASSERT_NE(sentence, nullptr);
            EXPECT_FALSE(sentence->isElided());
            EXPECT_GE(sentence->height(), sentence->heightForWidth(sentence->width()))
                << "the sentence's last lines are cut";
            std::vector<std::string> faults;
            collectFaults(window.root, faults);
            for (const std::string& fault : faults) {
                ADD_FAILURE() << fault;
            }
        }
    }
}

// A run log line is read whole, however narrow the column: it wraps, it is never cut with "…".
TEST(WindowLayout, TheRunLogKeepsEveryLineWholeAtTheMinimumWidth) {
    for (const OLStyle style : {OLStyle::glass, OLStyle::signal}) {
        for (const AppSection section : {AppSection::overview, AppSection::activity}) {
            SCOPED_TRACE(std::string(style == OLStyle::glass ? "glass " : "signal ") +
                         sectionTitle(section).toStdString());
            Window window({section, std::nullopt, "full-running", style, minimumSize});
            const auto lists = window.root->findChildren<RunLogList*>();
            for (RunLogList* list : lists) {
                for (QWidget* row : list->rowWidgets()) {
                    for (OLText* text : row->findChildren<OLText*>()) {
                        EXPECT_FALSE(text->isElided()) << text->text().toStdString();
                    }
                }
            }
        }
    }
}

// The Restore detail card of a file with many versions: "Restore" and the delete link show whole without a
// scroll of their own, in both styles at both sizes; the versions scroll above them.
TEST(WindowLayout, TheRestoreActionsShowWithoutScrolling) {
    for (const OLStyle style : {OLStyle::glass, OLStyle::signal}) {
        for (const QSize size : {defaultSize, minimumSize}) {
            SCOPED_TRACE(std::string(style == OLStyle::glass ? "glass " : "signal ") +
                         std::to_string(size.width()));
            Window window({AppSection::restore, std::nullopt, "full-review", style, size});
            const auto buttons = window.root->findChildren<OLButton*>();
            const auto restore = std::find_if(buttons.begin(), buttons.end(), [](OLButton* button) {
                return button->isVisible() && button->title() == "Restore";
            });
            ASSERT_NE(restore, buttons.end());
            EXPECT_TRUE(showsWhole(*restore, window.root));
            auto* remove = window.root->findChild<QWidget*>(QStringLiteral("deleteButton"));
            ASSERT_NE(remove, nullptr);
            EXPECT_TRUE(showsWhole(remove, window.root));
        }
    }
}

} // namespace
} // namespace keldra
