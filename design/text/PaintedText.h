#pragma once
// Text a widget paints itself rather than through OLText: each line as drawn, the box it was given and
// the width it takes. Such a widget draws every line through elidedLine, so a line too long for its box
// ends in "…" instead of being cut, and reports what it drew, so the layout checks see its texts too.

#include <QFont>
#include <QRectF>
#include <QString>
#include <vector>

class QPainter;

namespace keldra {

struct PaintedLine {
    QString shown;
    QRectF box;
    double advance = 0;
};

class PaintedTexts {
public:
    virtual ~PaintedTexts() = default;
    virtual std::vector<PaintedLine> paintedLines() const = 0;
};

// `text` in `font`, cut at the end with "…" where it is wider than `box`.
PaintedLine elidedLine(const QFont& font, const QRectF& box, const QString& text);
// Draws `line` left-aligned and vertically centred in its box, with the painter's pen and `font`.
void drawPaintedLine(QPainter& painter, const QFont& font, const PaintedLine& line);

} // namespace keldra
