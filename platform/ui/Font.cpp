/*
 * Describes a font by family, point size and weight, and turns it into QFonts and metrics. Metrics
 * are read from a QFont magnified by kLayoutScale and then divided back, so they come out in
 * points. qfont gives the unmagnified QFont. Both go through scaledQFont, which sets a pixel size
 * and turns hinting off.
 */
#include "platform/ui/Font.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cassert>

namespace platform {

const QString Font::kSystemFamily = QStringLiteral("Noto Sans CJK SC");

namespace {

// Semibold maps to Qt's DemiBold; the other weights map by name.
QFont::Weight qtWeight(Font::Weight weight) {
    switch (weight) {
    case Font::Weight::Regular: return QFont::Normal;
    case Font::Weight::Medium: return QFont::Medium;
    case Font::Weight::Semibold: return QFont::DemiBold;
    case Font::Weight::Bold: return QFont::Bold;
    }
    return QFont::Normal;
}

} // namespace

Font::Font() : Font(kSystemFamily, kDefaultSize) {}

Font::Font(QString family, double pointSize, Weight weight)
    : family_(std::move(family)), pointSize_(pointSize), weight_(weight) {
    // A non-positive size trips the assert only in builds without NDEBUG.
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

double Font::ascender() const {
    return QFontMetricsF(layoutQFont()).ascent() / kLayoutScale;
}

double Font::descender() const {
    // Qt's descent is positive, so it is negated to give a negative descender below the baseline.
    return -QFontMetricsF(layoutQFont()).descent() / kLayoutScale;
}

double Font::leading() const {
    return QFontMetricsF(layoutQFont()).leading() / kLayoutScale;
}

double Font::lineHeight() const {
    const QFontMetricsF metrics(layoutQFont());
    // Ascent plus descent plus leading, the same height TextEngine gives each line.
    return (metrics.ascent() + metrics.descent() + metrics.leading()) / kLayoutScale;
}

QFont Font::qfont() const {
    return scaledQFont(1);
}

QFont Font::layoutQFont() const {
    return scaledQFont(kLayoutScale);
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
