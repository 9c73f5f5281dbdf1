#pragma once

// The page both sides of the web benchmarks open, and how a picture is
// seen to show it: shared by the app's side and the bare web view program,
// which links nothing else of ours.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

#include <cstdlib>

namespace web_bench {

// Where the page's own background shows: near the bottom right corner of
// the page, away from its text.
inline constexpr QPointF kProbeFromBottomRight{6, 6};
// Where the page's heading is, in points from the page's top left corner.
inline constexpr QRectF kHeadingBand{16, 16, 280, 44};
inline const QColor kPageColour(0x2E, 0x8B, 0x57);

inline constexpr char kPageHtml[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width">
<title>亲子共读</title>
<style>
html, body { margin: 0; height: 100%; background: #2e8b57; color: #fff; font: 16px sans-serif; }
section { padding: 12px 16px; }
h1 { font-size: 20px; }
li { margin: 6px 0; }
</style></head>
<body><section>
<h1>和宝宝一起认识颜色和形状</h1>
<p>每天十五分钟，和孩子一起读一本书、玩一个游戏。</p>
<ul>
<li>红色的苹果，圆圆的。</li><li>黄色的香蕉，弯弯的。</li><li>绿色的树叶，尖尖的。</li>
<li>蓝色的天空，大大的。</li><li>白色的云朵，软软的。</li><li>黑色的小猫，喵喵叫。</li>
</ul>
<p id="done">读完了，给宝宝一个拥抱。</p>
</section></body></html>
)";

// Whether `image` shows the page in `page` (device pixels): its background
// near the bottom right corner and, in the band of its heading, the white
// of the heading's text. A frame of the background alone is not yet the
// page a person came for.
inline bool showsPage(const QImage& image, const QRectF& page, double scale) {
    const auto near = [](QRgb seen, QColor wanted, int slack) {
        return std::abs(qRed(seen) - wanted.red()) <= slack && std::abs(qGreen(seen) - wanted.green()) <= slack
               && std::abs(qBlue(seen) - wanted.blue()) <= slack;
    };
    const QPoint probe = (page.bottomRight() - kProbeFromBottomRight * scale).toPoint();
    if (image.isNull() || !image.rect().contains(probe) || !near(image.pixel(probe), kPageColour, 3)) {
        return false;
    }
    const QRect band = QRectF(page.topLeft() + kHeadingBand.topLeft() * scale, kHeadingBand.size() * scale)
                           .toAlignedRect()
                           .intersected(image.rect());
    const QImage pixels = image.copy(band).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if (near(line[x], Qt::white, 16)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace web_bench
