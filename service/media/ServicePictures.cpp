/*
 * Draws the service's placeholder pictures from their stored rows and keeps them as PNG files,
 * unscaled and per asked width. A picture is drawn as a sky gradient plus one motif and an
 * optional title band. file makes what is missing: the unscaled file first, through original, then
 * the scaled copy from it, each written through KeptPictures, which may trim older files. keptFile
 * only looks on disk, so callers try it before deferring the drawing to a worker.
 */
#include "service/media/ServicePictures.h"

#include "platform/foundation/Files.h"
#include "service/media/KeptPictures.h"

#include <QBuffer>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cerrno>

using platform::Error;
using platform::Result;

namespace {

const char* const kFormat = "PNG";

// Colours of a picture: a light sky, a deeper ground and a sun, all of
// its hue.
constexpr int kSkySaturation = 70;
constexpr int kSkyValue = 245;
constexpr int kGroundSaturation = 150;
constexpr int kGroundValue = 190;
constexpr int kSunHueShift = 40;
constexpr int kSunSaturation = 120;
constexpr int kSunValue = 255;
constexpr int kSecondHillHueShift = 20;

// A title: white bold text on a dark band across the lower part, its size
// from the picture's height, shrunk to fit the width.
const QStringList kTitleFamilies = {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK JP"),
                                    QStringLiteral("sans-serif")};
constexpr double kTitleHeightShare = 0.14;
constexpr double kTitleCardHeightShare = 0.09;
constexpr double kTitleWidthShare = 0.88;
constexpr double kTitleBandPadding = 0.45; // of the text's height, above and below
constexpr int kMinTitlePixels = 8;
const QColor kTitleColor(255, 255, 255);
const QColor kTitleBandColor(0, 0, 0, 120);

constexpr int kJpegQuality = 90;

QColor tone(int hue, int saturation, int value) {
    // Wraps any hue into 0..359, so shifted or negative hues stay valid: 400 becomes 40, and -30
    // becomes 330.
    return QColor::fromHsv(((hue % 360) + 360) % 360, saturation, value);
}

QByteArray encode(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, kFormat);
    return bytes;
}

void drawLandscape(QPainter& painter, const QSizeF& size, int hue) {
    const double w = size.width();
    const double h = size.height();
    painter.setPen(Qt::NoPen);
    painter.setBrush(tone(hue + kSunHueShift, kSunSaturation, kSunValue));
    // The sun's radius is 18% of the shorter side, so it stays round on any aspect ratio.
    const double sun = std::min(w, h) * 0.18;
    painter.drawEllipse(QPointF(w * 0.75, h * 0.3), sun, sun);
    for (int hill = 0; hill < 2; ++hill) {
        QPainterPath path;
        // The second hill starts lower (0.76 of the height against 0.62) and is darker by 30 in
        // value. Being painted after the first, it lies over it as the nearer hill.
        const double base = h * (0.62 + 0.14 * hill);
        path.moveTo(0, base);
        path.cubicTo(w * 0.3, base - h * 0.25, w * 0.6, base + h * 0.15, w, base - h * 0.1);
        path.lineTo(w, h);
        path.lineTo(0, h);
        path.closeSubpath();
        painter.setBrush(tone(hue + hill * kSecondHillHueShift, kGroundSaturation, kGroundValue - hill * 30));
        painter.drawPath(path);
    }
}

void drawCard(QPainter& painter, const QSizeF& size, int hue) {
    const double side = std::min(size.width(), size.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(tone(hue, kGroundSaturation, kGroundValue));
    painter.drawRoundedRect(QRectF(side * 0.15, side * 0.15, side * 0.7, side * 0.7), side * 0.12, side * 0.12);
    painter.setBrush(tone(hue + kSunHueShift, kSunSaturation, kSunValue));
    painter.drawEllipse(QPointF(side * 0.5, side * 0.5), side * 0.18, side * 0.18);
}

void drawPortrait(QPainter& painter, const QSizeF& size, int hue) {
    const double side = std::min(size.width(), size.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(tone(hue, kGroundSaturation, kGroundValue));
    // The body's centre sits on the bottom edge, so only its upper part shows. The head above it
    // uses a paler saturation of 40.
    painter.drawEllipse(QPointF(side * 0.5, side * 1.0), side * 0.38, side * 0.32);
    painter.setBrush(tone(hue + kSunHueShift, 40, kSunValue));
    painter.drawEllipse(QPointF(side * 0.5, side * 0.42), side * 0.2, side * 0.2);
}

// Fonts need a QGuiApplication. Without one, titles are not drawn, and fileOf leaves the title out
// of the file name, so names match what was drawn.
bool canDrawText() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

void drawTitle(QPainter& painter, const QSizeF& size, const QString& title, bool square) {
    QFont font;
    font.setFamilies(kTitleFamilies);
    font.setBold(true);
    // The start size is 14% of the height, or 9% on a square card, and never below 8 pixels: a
    // 400-high banner starts at 56.
    int pixels = std::max(kMinTitlePixels, int(size.height() * (square ? kTitleCardHeightShare : kTitleHeightShare)));
    font.setPixelSize(pixels);
    // Shrinks one pixel at a time until the text fits 88% of the width or reaches 8 pixels.
    // elidedText then cuts whatever still overflows.
    while (pixels > kMinTitlePixels && QFontMetricsF(font).horizontalAdvance(title) > size.width() * kTitleWidthShare) {
        font.setPixelSize(--pixels);
    }
    const QFontMetricsF metrics(font);
    const QString text = metrics.elidedText(title, Qt::ElideRight, size.width() * kTitleWidthShare);
    // The band is the text height plus 45% of it above and below: a metrics height of 20 gives a
    // band of 38.
    const double bandHeight = metrics.height() * (1 + 2 * kTitleBandPadding);
    const QRectF band(0, size.height() - bandHeight, size.width(), bandHeight);
    painter.fillRect(band, kTitleBandColor);
    painter.setFont(font);
    painter.setPen(kTitleColor);
    painter.drawText(band, Qt::AlignCenter, text);
}

} // namespace

QImage ServicePictures::draw(const MediaStore::Picture& picture) {
    // max(1, …) keeps a zero stored size from making an empty image.
    QImage image(std::max(1, picture.width), std::max(1, picture.height), QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0, tone(picture.hue, kSkySaturation / 2, kSkyValue));
    sky.setColorAt(1, tone(picture.hue, kSkySaturation, kSkyValue - 20));
    painter.fillRect(image.rect(), sky);
    const QSizeF size = image.size();
    // Any motif other than avatar or card gets the landscape.
    if (picture.motif == QLatin1String("avatar")) {
        drawPortrait(painter, size, picture.hue);
    } else if (picture.motif == QLatin1String("card")) {
        drawCard(painter, size, picture.hue);
    } else {
        drawLandscape(painter, size, picture.hue);
    }
    if (!picture.title.isEmpty() && canDrawText()) {
        drawTitle(painter, size, picture.title, picture.motif == QLatin1String("card"));
    }
    return image;
}

Result<QString> ServicePictures::fileOf(const MediaStore::Picture& picture, int width) const {
    // A titled picture's files name its title, so that a file drawn with
    // another title (or none) is never taken for it.
    QString name = picture.uuid;
    // Appends the first 12 hex digits of the title's SHA-256, under the same canDrawText check
    // that draw uses.
    if (!picture.title.isEmpty() && canDrawText()) {
        name += QLatin1Char('-')
                + QString::fromLatin1(
                    QCryptographicHash::hash(picture.title.toUtf8(), QCryptographicHash::Sha256).toHex().left(12));
    }
    if (width != 0) {
        name += QStringLiteral("@w%1").arg(width);
    }
    return platform::files::childPath(folder_, name + QStringLiteral(".png"));
}

// Any width at or above the picture's own maps to 0, the unscaled file: asking 1200 of an 800-wide
// picture serves the original.
int ServicePictures::keptWidth(const MediaStore::Picture& picture, int width) {
    return width >= picture.width ? 0 : width;
}

// Loads the kept unscaled file if there is one. Otherwise, or when that file fails to load, it
// draws the picture and writes its PNG over the file.
Result<QImage> ServicePictures::original(const MediaStore::Picture& picture) const {
    const Result<QString> path = fileOf(picture, 0);
    if (!path) {
        return path.error();
    }
    QImage image;
    if (QFileInfo::exists(*path) && image.load(*path, kFormat)) {
        return image;
    }
    image = draw(picture);
    if (auto written = KeptPictures(folder_).write(*path, encode(image)); !written) {
        return written.error();
    }
    return image;
}

// Only looks on disk and never draws. An out-of-range width gives nothing, as file would refuse
// it.
std::optional<QString> ServicePictures::keptFile(const MediaStore::Picture& picture, int width) const {
    if (width < 0 || width > kMaxWidth) {
        return std::nullopt;
    }
    const Result<QString> path = fileOf(picture, keptWidth(picture, width));
    if (!path || !QFileInfo::exists(*path)) {
        return std::nullopt;
    }
    return *path;
}

Result<QString> ServicePictures::file(const MediaStore::Picture& picture, int width) const {
    if (width < 0 || width > kMaxWidth) {
        return Error{QStringLiteral("ServicePictures"), EINVAL, QStringLiteral("no such width")};
    }
    width = keptWidth(picture, width);
    const Result<QString> path = fileOf(picture, width);
    // A path error or an existing file returns at once. A trim may still remove the file before it
    // is opened, which is why callers retry.
    if (!path || QFileInfo::exists(*path)) {
        return path;
    }
    const Result<QImage> full = original(picture);
    if (!full) {
        return full.error();
    }
    // Width 0 is the unscaled file itself, which original has just loaded or written.
    if (width == 0) {
        return path;
    }
    // Scales from the full image, not from any smaller kept copy, so each width's quality is the
    // same.
    const QImage scaled = full->scaledToWidth(width, Qt::SmoothTransformation);
    if (auto written = KeptPictures(folder_).write(*path, encode(scaled)); !written) {
        return written.error();
    }
    return path;
}

// Encodes JPEG at quality 90, used for scaled uploads. Drawn pictures stay PNG through encode.
QByteArray ServicePictures::encodeJpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", kJpegQuality);
    return bytes;
}
