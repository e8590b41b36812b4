/*
 * Renders an orb's soft glow as an image: a disc of the given diameter, blurred, coloured and
 * premultiplied. The disc is painted as an alpha mask with margin for the blur, converted to
 * floats, and blurred in place by three box passes along rows and columns. Those passes
 * approximate a Gaussian. The result is then coloured pixel by pixel and given the device pixel
 * ratio so it draws at logical size.
 */
#include "design/orb/HaloImage.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace keldra {

namespace {

// One box blur along rows (stride 1) or columns (stride = width) with a running sum. Plain pointers and
// arithmetic rather than checked calls per pixel: the halo is drawn for every orb, and the test builds
// (unoptimised, sanitised) spend seconds in this loop otherwise.
void boxBlur(std::vector<float>& data, int width, int height, int radius, bool rows) {
    // A radius of 0, for example from a zero blur, leaves the data untouched.
    if (radius < 1)
        return;
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    const int last = length - 1;
    const std::ptrdiff_t step = rows ? 1 : width;
    // The blur reads from a copy of each line, because writing in place would feed blurred values
    // back into the running sum.
    std::vector<float> copy(static_cast<size_t>(length));
    float* const line = copy.data();
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        float* const start = data.data() + (rows ? static_cast<std::ptrdiff_t>(l) * width : l);
        float* at = start;
        for (int i = 0; i < length; ++i, at += step)
            line[i] = *at;
        float sum = 0;
        // The first window is centred on sample 0, and samples beyond either end repeat the edge
        // value.
        for (int i = -radius; i <= radius; ++i)
            sum += line[i < 0 ? 0 : (i > last ? last : i)];
        at = start;
        for (int i = 0; i < length; ++i, at += step) {
            *at = sum * scale;
            // Slides the window by one: it adds the sample that enters and drops the one that
            // leaves, both clamped to the line. Example: radius 1 over [0,3,6] starts at sum 3 and
            // gives 1, 3, 5.
            const int add = i + radius + 1 < last ? i + radius + 1 : last;
            const int drop = i - radius > 0 ? i - radius : 0;
            sum += line[add] - line[drop];
        }
    }
}

} // namespace

double haloReach(double blurRadius) {
    // Three sigma of margin holds nearly all of the Gaussian's tail, so the glow is not cut off at
    // the image edge.
    return 3 * blurRadius;
}

QImage haloImage(double diameter, double blurRadius, const QColor& color, double dpr) {
    const double logicalSide = diameter + 2 * haloReach(blurRadius);
    // Example: diameter 100 and blur 10 give 160 logical px, which is 320 px at ratio 2. The side
    // is never below 1 px.
    const int side = std::max(1, static_cast<int>(std::ceil(logicalSide * dpr)));
    QImage mask(side, side, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Only the alpha channel is kept in the Alpha8 mask, so the black disc gives 255 inside
        // it.
        p.setBrush(Qt::black);
        const double r = diameter * dpr / 2;
        p.drawEllipse(QPointF(side / 2.0, side / 2.0), r, r);
    }
    std::vector<float> alpha(static_cast<size_t>(side) * static_cast<size_t>(side));
    for (int y = 0; y < side; ++y) {
        const uchar* row = mask.constScanLine(y);
        float* out = alpha.data() + static_cast<std::ptrdiff_t>(y) * side;
        for (int x = 0; x < side; ++x)
            out[x] = row[x] / 255.0f;
    }
    // Three box passes approximate a Gaussian with sigma = blurRadius.
    const double sigma = blurRadius * dpr;
    // Example: sigma 20 gives (√1601 − 1) / 2 ≈ 19.5, which rounds to 20.
    const int box = std::max(0, static_cast<int>(std::round((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, side, side, box, true);
        boxBlur(alpha, side, side, box, false);
    }

    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    const double base = color.alphaF();
    const int red = color.red();
    const int green = color.green();
    const int blue = color.blue();
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const float* in = alpha.data() + static_cast<std::ptrdiff_t>(y) * side;
        for (int x = 0; x < side; ++x) {
            const double scaled = in[x] * base;
            // The colour's own alpha scales the blurred mask, and the product is clamped and then
            // rounded to 0–255.
            const double a = scaled < 0.0 ? 0.0 : (scaled > 1.0 ? 1.0 : scaled);
            row[x] = qPremultiply(qRgba(red, green, blue, static_cast<int>(a * 255 + 0.5)));
        }
    }
    image.setDevicePixelRatio(dpr);
    return image;
}

} // namespace keldra
