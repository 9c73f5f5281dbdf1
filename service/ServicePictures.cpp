/*
 * Draws each picture row as a PNG and keeps the bytes as files in folder_, so that a picture is
 * drawn once and each smaller width is scaled from it once. png picks the file for the asked
 * width. Width 0, or any width at least the picture's own, goes to original, which reads the kept
 * full-size file or else draws, encodes and writes it atomically. A smaller width reads its own
 * kept file or scales the decoded original. draw fills the whole image with a sky gradient, then
 * paints one of three motifs chosen by the row's motif text, all coloured from the row's hue.
 */
#include "service/ServicePictures.h"

#include "platform/foundation/Files.h"

#include <QBuffer>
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

QColor tone(int hue, int saturation, int value) {
    // The double modulo folds any int hue, negative or past a full turn, into 0..359 for
    // QColor::fromHsv: a hue of -20 gives ((-20 % 360) + 360) % 360 = 340, and 400 gives 40.
    return QColor::fromHsv(((hue % 360) + 360) % 360, saturation, value);
}

// Writes into a QBuffer over the returned array, so no file is touched here; callers decide where
// the bytes go.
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
    // The sun's radius is 18% of the shorter side: a 400x300 image gets a radius of 54 at (300,
    // 90).
    const double sun = std::min(w, h) * 0.18;
    painter.drawEllipse(QPointF(w * 0.75, h * 0.3), sun, sun);
    for (int hill = 0; hill < 2; ++hill) {
        QPainterPath path;
        // Hill 0 starts at 62% of the height and hill 1 at 76%; hill 1 is drawn second and so in
        // front, with its hue shifted by kSecondHillHueShift and its value 30 lower.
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
    // The card is laid out on the shorter side, so on a wide or tall picture the rest of the
    // longer axis shows only sky.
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
    // The body is centred on the bottom edge of the square, so only its upper half shows below the
    // head.
    painter.drawEllipse(QPointF(side * 0.5, side * 1.0), side * 0.38, side * 0.32);
    painter.setBrush(tone(hue + kSunHueShift, 40, kSunValue));
    painter.drawEllipse(QPointF(side * 0.5, side * 0.42), side * 0.2, side * 0.2);
}

} // namespace

QImage ServicePictures::draw(const ServiceStore::Picture& picture) {
    // std::max keeps a row with a zero or negative size from making an empty image; RGB32 has no
    // alpha, and the sky fill covers every pixel.
    QImage image(std::max(1, picture.width), std::max(1, picture.height), QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0, tone(picture.hue, kSkySaturation / 2, kSkyValue));
    sky.setColorAt(1, tone(picture.hue, kSkySaturation, kSkyValue - 20));
    painter.fillRect(image.rect(), sky);
    const QSizeF size = image.size();
    // Any motif other than "avatar" or "card", the empty text included, is drawn as a landscape.
    if (picture.motif == QLatin1String("avatar")) {
        drawPortrait(painter, size, picture.hue);
    } else if (picture.motif == QLatin1String("card")) {
        drawCard(painter, size, picture.hue);
    } else {
        drawLandscape(painter, size, picture.hue);
    }
    return image;
}

Result<QByteArray> ServicePictures::original(const ServiceStore::Picture& picture) const {
    const Result<QString> path = platform::files::childPath(folder_, picture.uuid + QStringLiteral(".png"));
    if (!path) {
        return path.error();
    }
    // A readable kept file is returned as is; only a failed read leads to drawing, so a picture is
    // not redrawn while its file can be read.
    if (Result<QByteArray> kept = platform::files::read(*path); kept) {
        return kept;
    }
    const QByteArray png = encode(draw(picture));
    if (auto written = platform::files::writeAtomically(*path, png); !written) {
        return written.error();
    }
    return png;
}

Result<QByteArray> ServicePictures::png(const ServiceStore::Picture& picture, int width) const {
    if (width < 0 || width > kMaxWidth) {
        return Error{QStringLiteral("ServicePictures"), EINVAL, QStringLiteral("no such width")};
    }
    // Width 0 and widths not smaller than the picture's own both go to original, so a picture is
    // never enlarged and no "@w" file is made for them.
    if (width == 0 || width >= picture.width) {
        return original(picture);
    }
    const Result<QString> path =
        platform::files::childPath(folder_, QStringLiteral("%1@w%2.png").arg(picture.uuid).arg(width));
    if (!path) {
        return path.error();
    }
    if (Result<QByteArray> kept = platform::files::read(*path); kept) {
        return kept;
    }
    const Result<QByteArray> full = original(picture);
    if (!full) {
        return full;
    }
    // scaledToWidth keeps the proportions: an 800x600 picture at width 200 becomes 200x150.
    const QImage scaled = QImage::fromData(*full, kFormat).scaledToWidth(width, Qt::SmoothTransformation);
    const QByteArray png = encode(scaled);
    if (auto written = platform::files::writeAtomically(*path, png); !written) {
        return written.error();
    }
    return png;
}
