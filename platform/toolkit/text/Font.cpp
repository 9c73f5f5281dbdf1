#include "platform/toolkit/text/Font.h"

#include "platform/foundation/PerThread.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <cassert>

namespace platform {

const QString Font::kSystemFamily = QStringLiteral("Noto Sans CJK SC");

namespace {

QFont::Weight qtWeight(Font::Weight weight) {
    switch (weight) {
    case Font::Weight::Regular:
        return QFont::Normal;
    case Font::Weight::Medium:
        return QFont::Medium;
    case Font::Weight::Semibold:
        return QFont::DemiBold;
    case Font::Weight::Bold:
        return QFont::Bold;
    }
    return QFont::Normal;
}

} // namespace

Font::Font() : Font(kSystemFamily, kDefaultSize) {}

Font::Font(QString family, double pointSize, Weight weight)
    : family_(std::move(family)), pointSize_(pointSize), weight_(weight) {
    assert(pointSize > 0);
}

Font Font::system(double pointSize, Weight weight) {
    return Font(kSystemFamily, pointSize, weight);
}

Font Font::boldSystem(double pointSize) {
    return system(pointSize, Weight::Bold);
}

Font Font::withSize(double pointSize) const {
    return Font(family_, pointSize, weight_);
}

Font::Metrics Font::metrics() const {
    // Read from the magnified font that text is laid out in, and kept: every
    // line of every measured text asks for them.
    struct Key {
        QString family;
        double size;
        Weight weight;
        bool operator<(const Key& other) const {
            return std::tie(family, size, weight) < std::tie(other.family, other.size, other.weight);
        }
    };
    static PerThread<std::map<Key, Metrics>> caches;
    auto& cache = caches.get();
    const Key key{family_, pointSize_, weight_};
    if (auto it = cache.find(key); it != cache.end()) {
        return it->second;
    }
    const double unit = layoutUnit();
    const QFontMetricsF qt(layoutQFont());
    const Metrics metrics{qt.ascent() * unit, qt.descent() * unit, qt.leading() * unit};
    if (cache.size() > 256) {
        cache.clear();
    }
    cache.emplace(key, metrics);
    return metrics;
}

double Font::ascender() const {
    return metrics().ascent;
}

double Font::descender() const {
    return -metrics().descent;
}

double Font::leading() const {
    return metrics().leading;
}

double Font::lineHeight() const {
    const Metrics m = metrics();
    return m.ascent + m.descent + m.leading;
}

int Font::layoutScale() const {
    int scale = kMaxLayoutScale;
    while (scale > 1 && pointSize_ * scale > kMaxLayoutPixels) {
        scale /= 2;
    }
    return scale;
}

QFont Font::qfont() const {
    return scaledQFont(1);
}

QFont Font::layoutQFont() const {
    return withSize(kLayoutPixels).qfont();
}

QFont Font::scaledQFont(double scale) const {
    QFont font(family_);
    // A pixel size, not a point size: points go through each paint device's
    // DPI, while pixels are the painter's logical units on every device.
    font.setPixelSize(std::max(1, qRound(pointSize_ * scale)));
    font.setWeight(qtWeight(weight_));
    // Unhinted outlines keep advances independent of the paint scale.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace platform
