#pragma once
// The finish poster as one hand-written QPainter drawing: the picture, the
// logo, the shaded box with its texts and number, the day, and the footer
// with the avatar, the QR code and the plan. What a bare Qt program would
// do for the app's poster, for the benchmarks' references.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QString>

namespace bench {

struct BarePosterPictures {
    QImage picture;
    QImage logo;
    QImage avatar;
    QImage code;
};

// The poster `side` points wide (and side + 85 high), drawn at `scale`.
inline QImage drawBarePoster(const BarePosterPictures& pictures, double side, double scale) {
    const QColor accent(0x6A, 0xDD, 0xC0);
    QImage out(QSize(int(side * scale), int((side + 85) * scale)), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(scale);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    painter.drawImage(QRectF(0, 0, side, side), pictures.picture);
    painter.drawImage(QRectF(side - 44 - 28, 0, 44, 52), pictures.logo);
    painter.fillRect(QRectF(0, side - 100, 160, 100), QColor(0, 0, 0, 128));
    QFont font;
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(15 + 0, side - 100 + 15, 130, 30), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("已完成亲子陪伴任务\n相当于平时陪娃"));
    font.setPixelSize(46);
    painter.setFont(font);
    painter.setPen(accent);
    painter.drawText(QRectF(15, side - 100 + 53, 130, 36), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("120"));
    font.setPixelSize(12);
    painter.setFont(font);
    QPainterPath outline;
    outline.addText(QPointF(side - 75, side - 15), font, QStringLiteral("2026.12.17"));
    painter.strokePath(outline, QPen(Qt::black, 1));
    painter.fillPath(outline, Qt::white);
    painter.fillRect(QRectF(0, side, side, 85), accent);
    QPainterPath round;
    round.addEllipse(QRectF(10, side + 20, 45, 45));
    painter.save();
    painter.setClipPath(round);
    painter.drawImage(QRectF(10, side + 20, 45, 45), pictures.avatar);
    painter.restore();
    painter.setPen(QPen(Qt::white, 0.5));
    painter.drawEllipse(QRectF(10, side + 20, 45, 45));
    painter.drawImage(QRectF(side - 60, side + 17.5, 50, 50), pictures.code);
    font.setPixelSize(14);
    painter.setFont(font);
    painter.drawText(QRectF(65, side + 25, side - 138, 15), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("本次计划：亲子阅读计划"));
    font.setPixelSize(10);
    painter.setFont(font);
    painter.drawText(QRectF(65, side + 46, side - 138, 12), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("扫描二维码，和我一起做亲子任务"));
    painter.end();
    return out;
}

} // namespace bench
