#include "platform/toolkit/core/AlphaBlur.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::alpha_blur {

namespace {

int boxHalfWidth(int radius) {
    return std::max(1, radius / 2);
}

// The longest run [first, last] of identical rows (or columns); first ==
// last when no two neighbours are alike.
std::pair<int, int> longestRun(const QImage& image, bool rows) {
    const int count = rows ? image.height() : image.width();
    auto sameAsPrevious = [&](int i) {
        if (rows) {
            return std::memcmp(image.constScanLine(i), image.constScanLine(i - 1), size_t(image.width())) == 0;
        }
        for (int y = 0; y < image.height(); ++y) {
            const uchar* row = image.constScanLine(y);
            if (row[i] != row[i - 1]) {
                return false;
            }
        }
        return true;
    };
    int bestFirst = 0;
    int bestLast = 0;
    int first = 0;
    for (int i = 1; i <= count; ++i) {
        if (i < count && sameAsPrevious(i)) {
            continue;
        }
        if (i - 1 - first > bestLast - bestFirst) {
            bestFirst = first;
            bestLast = i - 1;
        }
        first = i;
    }
    return {bestFirst, bestLast};
}

// Rows (or columns) [0, keepStart) and [n - keepEnd, n) of `image`, side by
// side.
QImage withoutMiddle(const QImage& image, bool rows, int keepStart, int keepEnd) {
    const int w = image.width();
    const int h = image.height();
    QImage out(rows ? w : keepStart + keepEnd, rows ? keepStart + keepEnd : h, QImage::Format_Alpha8);
    if (rows) {
        for (int y = 0; y < out.height(); ++y) {
            const int from = y < keepStart ? y : h - keepEnd + (y - keepStart);
            std::memcpy(out.scanLine(y), image.constScanLine(from), size_t(w));
        }
        return out;
    }
    for (int y = 0; y < h; ++y) {
        const uchar* row = image.constScanLine(y);
        uchar* to = out.scanLine(y);
        std::memcpy(to, row, size_t(keepStart));
        std::memcpy(to + keepStart, row + (w - keepEnd), size_t(keepEnd));
    }
    return out;
}

// The inverse, into `out` (of the first size): the middle ones are copies
// of the last one kept before them.
void putBackMiddle(const QImage& compact, bool rows, int keepStart, QImage& out) {
    if (rows) {
        const int keepEnd = compact.height() - keepStart;
        for (int y = 0; y < out.height(); ++y) {
            int from = std::min(y, keepStart - 1);
            if (y >= out.height() - keepEnd) {
                from = keepStart + (y - (out.height() - keepEnd));
            }
            std::memcpy(out.scanLine(y), compact.constScanLine(from), size_t(out.width()));
        }
        return;
    }
    const int keepEnd = compact.width() - keepStart;
    const int middle = out.width() - keepStart - keepEnd;
    for (int y = 0; y < out.height(); ++y) {
        const uchar* row = compact.constScanLine(y);
        uchar* to = out.scanLine(y);
        std::memcpy(to, row, size_t(keepStart));
        std::memset(to + keepStart, row[keepStart - 1], size_t(middle));
        std::memcpy(to + keepStart + middle, row + keepStart, size_t(keepEnd));
    }
}

// Blurs `image` through a copy without the middle of its longest run of
// rows (or columns), when that saves anything; `blurRest` blurs the copy.
template <class BlurRest>
void blurWithoutRun(QImage& image, bool rows, int reach, const BlurRest& blurRest) {
    const int count = rows ? image.height() : image.width();
    const auto [first, last] = longestRun(image, rows);
    // Kept of the run: what the blur reaches from each end, and one more
    // before the cut to copy from.
    const int keepStart = first + reach + 1;
    const int keepEnd = count - (last - reach);
    if (keepStart + keepEnd >= count) {
        blurRest(image);
        return;
    }
    QImage compact = withoutMiddle(image, rows, keepStart, keepEnd);
    blurRest(compact);
    putBackMiddle(compact, rows, keepStart, image);
}

} // namespace

void blur(QImage& image, int radius) {
    if (radius <= 0) {
        return;
    }
    const int w = image.width();
    const int h = image.height();
    // Rows through one pointer: scanLine() checks for a detach on each call.
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    std::vector<int> line(size_t(std::max(w, h)));
    const int box = boxHalfWidth(radius);
    const int window = box * 2 + 1;
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w;
        const int inner = horizontal ? w : h;
        const qsizetype step = horizontal ? 1 : stride;
        for (int o = 0; o < outer; ++o) {
            uchar* const first = horizontal ? bits + o * stride : bits + o;
            for (int i = 0; i < inner; ++i) {
                line[size_t(i)] = first[i * step];
            }
            auto at = [&](int i) { return line[size_t(std::clamp(i, 0, inner - 1))]; };
            int sum = 0;
            for (int i = -box; i <= box; ++i) {
                sum += at(i);
            }
            for (int i = 0; i < inner; ++i) {
                first[i * step] = uchar(sum / window);
                sum += at(i + box + 1) - at(i - box);
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
}

void blurSharingRuns(QImage& image, int radius) {
    if (radius <= 0 || image.isNull()) {
        return;
    }
    Q_ASSERT(image.format() == QImage::Format_Alpha8);
    // Three passes of a box this wide: how far a pixel's value travels.
    const int reach = 3 * boxHalfWidth(radius);
    // Every output pixel is a function of the pixels within `reach` of it
    // alone, so a run cut short blurs as the whole run would.
    blurWithoutRun(image, /*rows=*/true, reach, [&](QImage& rowsLeft) {
        blurWithoutRun(rowsLeft, /*rows=*/false, reach, [&](QImage& rest) { blur(rest, radius); });
    });
}

} // namespace platform::alpha_blur
