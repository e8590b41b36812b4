#pragma once
// The one widget for styled text: a token text style (family, size, weight, tracking, extra line spacing,
// case), a colour, an optional line limit with end or middle elision, and shrinking down to a minimum scale
// before eliding. Always plain text: data (names, paths, portal messages) is never read as markup.

#include "design/theme/OLRgba.h"
#include "design/theme/OLTextStyle.h"

#include <QFont>
#include <QRectF>
#include <QStringList>
#include <QWidget>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace keldra {

// A shorter form of a one-line text: drawn when the text does not fit, and cut further, keeping its part
// from `keptTail` on, only while at least `headFloor` characters of what comes before that part show.
struct OLTextForm {
    QString text;
    int keptTail = -1;
    int headFloor = 0;

    friend bool operator==(const OLTextForm&, const OLTextForm&) = default;
};

class OLText : public QWidget {
    Q_OBJECT
public:
    explicit OLText(QWidget* parent = nullptr);
    OLText(const QString& text, const OLTextStyle& style, const OLRgba& color, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    // The text as drawn (upper-cased for an upper-case style, otherwise exactly as given).
    QString shownText() const;

    void setStyle(const OLTextStyle& style);
    const OLTextStyle& style() const { return style_; }

    void setColor(const OLRgba& color);
    const OLRgba& color() const { return color_; }

    // 0 = no limit. One line never wraps.
    void setMaxLines(int lines);
    int maxLines() const { return maxLines_; }

    // Qt::ElideRight (default) or Qt::ElideMiddle (paths); Qt::ElideNone clips.
    void setElideMode(Qt::TextElideMode mode);
    // An elision never cuts inside a number: the number goes whole (figures).
    void setKeepsNumbersWhole(bool keep);
    // A one-line text cut to fit keeps its part from `position` on, cutting what comes before it (names
    // told apart only there); -1 leaves it to the elide mode.
    void setKeptTail(int position);
    // Forms a one-line text goes through, in turn, when it does not fit whole (a name shortened by the rule
    // that keeps what tells it from another): the first that fits is drawn, else the last cut keeping its
    // tail. Its whole text shows in its tooltip while a shorter one is drawn.
    void setShorterForms(std::vector<OLTextForm> forms);

    // Text that does not fit first shrinks down to this fraction of its size (1 = never).
    void setMinimumScale(double scale);

    // Horizontal and vertical placement inside the widget.
    void setAlignment(Qt::Alignment alignment);

    // A heading reads to assistive technologies with the heading role.
    void setHeading(bool heading);
    bool isHeading() const { return heading_; }
    // An alert (an error under a form) reads as a notification: a screen reader speaks it when it is shown,
    // and again on announce() (the same error after another attempt, or another error in its place).
    void setAlert(bool alert);
    bool isAlert() const { return alert_; }
    void announce();

    // The font the style gives (before any shrinking).
    QFont styleFont() const;
    // Distance from the top of the widget to the first line's baseline.
    double baseline() const;
    // Whether the last layout had to elide.
    bool isElided() const;
    // The lines as drawn at the current width, elided where they had to be.
    QStringList drawnLines() const;
    // The box the drawn lines take, in the widget's coordinates; wider than the widget when a line that
    // may not elide is cut.
    QRectF inkRect() const;

    // How many times the text has been laid out into lines. A layout pass asks each text its size and its
    // height for a width many times over; only a change of text, look or width lays it out again.
    int layoutCount() const { return layouts_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Layout {
        double width = -1;
        QFont font;
        QStringList lines;
        double lineHeight = 0;
        double ascent = 0;
        double spacing = 0;
        double height = 0;
        double naturalWidth = 0;
        bool elided = false;
    };

    const Layout& layoutFor(double width) const;
    Layout compute(double width) const;
    void invalidate();

    QString text_;
    OLTextStyle style_ = OLTextStyle::body;
    OLRgba color_{0xEC, 0xEF, 0xF4, 1};
    int maxLines_ = 0;
    Qt::TextElideMode elide_ = Qt::ElideRight;
    bool numbersWhole_ = false;
    int keptTail_ = -1;
    std::vector<OLTextForm> shorterForms_;
    double minimumScale_ = 1;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignTop;
    bool heading_ = false;
    bool alert_ = false;
    mutable Layout cache_;
    mutable std::optional<Layout> natural_;
    // The heights at the last widths asked (width, height); a width of -2 is none.
    mutable std::array<std::pair<int, int>, 4> heights_{{{-2, 0}, {-2, 0}, {-2, 0}, {-2, 0}}};
    mutable std::size_t nextHeight_ = 0;
    mutable int layouts_ = 0;
};

} // namespace keldra
