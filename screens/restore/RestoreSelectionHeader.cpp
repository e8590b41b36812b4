#include "screens/restore/RestoreSelectionHeader.h"

#include "design/layout/IconTile.h"
#include "design/text/OLFont.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "screens/restore/RestoreTexts.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QResizeEvent>
#include <cmath>

namespace keldra {

namespace {

// The stored path on at most two lines, cut in the middle when longer.
QString twoLinePath(const QString& path, const QFont& font, double width) {
    const QFontMetricsF metrics(font);
    const QString cut = metrics.elidedText(path, Qt::ElideMiddle, width * 2 - metrics.averageCharWidth() * 2);
    QString first;
    int i = 0;
    while (i < cut.size() && metrics.horizontalAdvance(first + cut[i]) <= width) {
        first += cut[i++];
    }
    return i >= cut.size() ? first : first + QLatin1Char('\n') + cut.mid(i);
}

// The stored path, laid out anew for the width the label really gets: at most two lines, cut in the middle
// with "…" when longer. Selectable, so the path can be copied (the tooltip holds the whole path).
class PathLabel final : public QLabel {
public:
    explicit PathLabel(QString path) : path_(std::move(path)) {
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(path_);
    }

    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(path_))), heightForWidth(width())};
    }
    // Heights come from heightForWidth at the width the layout gives; alone, one line.
    QSize minimumSizeHint() const override { return {0, QFontMetrics(font()).lineSpacing()}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const QString shown = twoLinePath(path_, font(), std::max(width, 1));
        const int lines = shown.contains(QLatin1Char('\n')) ? 2 : 1;
        return lines * QFontMetrics(font()).lineSpacing();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::setText(twoLinePath(path_, font(), std::max(width(), 1)));
        QLabel::resizeEvent(event);
    }

private:
    QString path_;
};

} // namespace

bool fillSelectionHeader(QVBoxLayout* stack, const RestoreDetailSource& source, double cardWidth) {
    if (!source.model || !source.model->selection()) {
        return false;
    }
    const RestoreNode& node = *source.model->selection();
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(
        new IconTile(node.isFolder() ? QStringLiteral("icon-folder") : QStringLiteral("icon-file"),
                     std::nullopt, 40),
        0, Qt::AlignTop);
    QWidget* texts = detailColumn(3);
    auto* name =
        detailText(shownName(node.name), OLTextStyle::headline, OLColor::textPrimary, "selectionName");
    name->setMaxLines(2);
    name->setElideMode(Qt::ElideMiddle);
    detailStack(texts)->addWidget(name);

    auto* path = new PathLabel(shownName(node.id));
    path->setObjectName(QStringLiteral("selectionPath"));
    const QFont mono = olFont(OLTextStyle::mono);
    path->setFont(mono);
    QPalette palette = path->palette();
    palette.setColor(QPalette::WindowText, OLColor::textMuted.qcolor());
    path->setPalette(palette);
    // A first layout before the label has its width, so it is never shown whole and too wide.
    path->setText(twoLinePath(shownName(node.id), mono, std::max(60.0, cardWidth - 40 - 12)));
    detailStack(texts)->addWidget(path);

    const QString size = node.isFolder() ? countOf(node.fileCount, "file", "files") +
                                               QStringLiteral(" \u00B7 ") + byteText(node.totalBytes)
                                         : byteText(node.totalBytes);
    detailStack(texts)->addWidget(detailText(size, OLTextStyle::caption, OLColor::textSecondary, "sizeLine"));
    layout->addWidget(texts, 1);
    stack->addWidget(row);
    return true;
}

} // namespace keldra
