#pragma once

#include <QFont>
#include <QString>

namespace platform {

// A typeface at a size, measured in points: one point is one logical unit of
// the view layer, whatever the scale the view paints at.
class Font {
public:
    enum class Weight { Regular, Medium, Semibold, Bold };

    // Qt resolves a font to a whole number of pixels and its advances to
    // 1/64 of a pixel, so text is shaped and laid out on the font magnified,
    // which keeps fractional sizes and widths exact. Text in one size is
    // shaped on its face at kLayoutPixels whatever the size (see
    // layoutQFont), so every size of a face shares one Qt font engine: the
    // face, its shaping data and each glyph's advance are made once, not
    // once per size. Text mixing sizes is magnified by a power of two (see
    // layoutScale). Past kMaxLayoutPixels Qt stops caching glyphs and
    // measuring gets many times slower, so the magnification stays below it.
    static constexpr int kMaxLayoutScale = 64;
    static constexpr double kMaxLayoutPixels = 256;
    static constexpr int kLayoutPixels = 256;
    static constexpr double kDefaultSize = 17;
    static const QString kSystemFamily;

    // The system font at its default size.
    Font();
    Font(QString family, double pointSize, Weight weight = Weight::Regular);

    static Font system(double pointSize, Weight weight = Weight::Regular);
    static Font boldSystem(double pointSize);

    Font withSize(double pointSize) const;

    const QString& family() const { return family_; }
    double pointSize() const { return pointSize_; }
    Weight weight() const { return weight_; }

    // Line metrics in points, as the layout uses them. The descender is
    // negative (below the baseline); lineHeight = ascender - descender + leading.
    double ascender() const;
    double descender() const;
    double leading() const;
    double lineHeight() const;

    // The font for painting directly at scale 1: Qt rounds its size to a
    // whole number of units. Prefer TextEngine, which keeps fractions.
    QFont qfont() const;
    // The face at kLayoutPixels, for QTextLayout in TextEngine: the same
    // QFont for every size.
    QFont layoutQFont() const;
    // Points per pixel of layoutQFont(): the size over kLayoutPixels, which
    // is exact (a power of two divides it), and so is every width in
    // layout pixels times it.
    double layoutUnit() const { return pointSize_ / kLayoutPixels; }
    // For text mixing sizes: the largest power of two, up to
    // kMaxLayoutScale, that keeps the magnified font within
    // kMaxLayoutPixels (at least 1).
    int layoutScale() const;

    bool operator==(const Font&) const = default;

private:
    QFont scaledQFont(double scale) const;
    struct Metrics {
        double ascent;
        double descent;
        double leading;
    };
    Metrics metrics() const;

    QString family_;
    double pointSize_ = kDefaultSize;
    Weight weight_ = Weight::Regular;
};

} // namespace platform
