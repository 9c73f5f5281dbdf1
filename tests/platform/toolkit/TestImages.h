#pragma once

// Pictures made in code for the image and control tests, and a way to read
// a rendered pixel by its position in points.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>

#include <cmath>
#include <vector>

namespace test_images {

// A bitmap split into two halves side by side (or top and bottom).
inline QImage halves(QSize pixels, QColor first, QColor second, bool sideBySide = true) {
    QImage image(pixels, QImage::Format_ARGB32);
    image.fill(first);
    QPainter painter(&image);
    if (sideBySide) {
        painter.fillRect(QRect(pixels.width() / 2, 0, pixels.width() - pixels.width() / 2, pixels.height()), second);
    } else {
        painter.fillRect(QRect(0, pixels.height() / 2, pixels.width(), pixels.height() - pixels.height() / 2), second);
    }
    return image;
}

// The pixel under a point (in points) of an image rendered at its device
// pixel ratio.
inline QColor pixelAt(const QImage& image, QPointF point) {
    const double ratio = image.devicePixelRatio();
    return image.pixelColor(int(std::floor(point.x() * ratio)), int(std::floor(point.y() * ratio)));
}

inline bool near(QColor a, QColor b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// Whether any pixel inside a rect (in points) is within tolerance of a colour.
inline bool anyPixelNear(const QImage& image, const QRectF& rect, QColor color, int tolerance = 10) {
    const double ratio = image.devicePixelRatio();
    const QRect pixels = QRectF(rect.x() * ratio, rect.y() * ratio, rect.width() * ratio, rect.height() * ratio)
                             .toAlignedRect()
                             .intersected(image.rect());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            if (near(image.pixelColor(x, y), color, tolerance)) {
                return true;
            }
        }
    }
    return false;
}

// A looping animated GIF of solid frames, written byte by byte (Qt reads
// GIFs but cannot write them). Each frame is one colour of a four-colour
// palette, shown for its delay in hundredths of a second.
struct GifFrame {
    int paletteIndex;
    int delayCentiseconds;
};

inline QByteArray makeGif(int width, int height, const std::vector<QColor>& palette,
                          const std::vector<GifFrame>& frames) {
    QByteArray gif("GIF89a");
    auto u16 = [&](int v) {
        gif.append(char(v & 0xff));
        gif.append(char((v >> 8) & 0xff));
    };
    u16(width);
    u16(height);
    gif.append(char(0xF1)); // global colour table of 4 entries
    gif.append(char(0));    // background index
    gif.append(char(0));    // aspect
    for (int i = 0; i < 4; ++i) {
        const QColor c = i < int(palette.size()) ? palette[i] : QColor(Qt::black);
        gif.append(char(c.red()));
        gif.append(char(c.green()));
        gif.append(char(c.blue()));
    }
    // Loop forever.
    gif.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (const GifFrame& frame : frames) {
        gif.append("\x21\xF9\x04", 3);
        gif.append(char(0x04)); // dispose: leave in place
        u16(frame.delayCentiseconds);
        gif.append(char(0)); // transparent index (unused)
        gif.append(char(0));
        gif.append(char(0x2C));
        u16(0);
        u16(0);
        u16(width);
        u16(height);
        gif.append(char(0)); // no local table, not interlaced
        // LZW with 2-bit pixels: a clear code before every pixel keeps the
        // dictionary empty and every code 3 bits wide.
        const int clear = 4;
        const int end = 5;
        QByteArray bits;
        unsigned accumulator = 0;
        int count = 0;
        auto put = [&](int code) {
            accumulator |= unsigned(code) << count;
            count += 3;
            while (count >= 8) {
                bits.append(char(accumulator & 0xff));
                accumulator >>= 8;
                count -= 8;
            }
        };
        for (int i = 0; i < width * height; ++i) {
            put(clear);
            put(frame.paletteIndex);
        }
        put(end);
        if (count > 0) {
            bits.append(char(accumulator & 0xff));
        }
        gif.append(char(2)); // minimum code size
        for (int at = 0; at < bits.size(); at += 255) {
            const QByteArray block = bits.mid(at, 255);
            gif.append(char(block.size()));
            gif.append(block);
        }
        gif.append(char(0));
    }
    gif.append(char(0x3B));
    return gif;
}

// A GIF whose logical screen is `screen` while each of its `frameCount`
// frames is a single pixel in the corner: a file of a few bytes a frame
// that a decoder turns into a full screen of pixels a frame.
inline QByteArray makeSparseGif(QSize screen, int frameCount) {
    QByteArray gif("GIF89a");
    auto u16 = [&](int v) {
        gif.append(char(v & 0xff));
        gif.append(char((v >> 8) & 0xff));
    };
    u16(screen.width());
    u16(screen.height());
    gif.append(char(0xF0)); // global colour table of 2 entries
    gif.append(char(0));
    gif.append(char(0));
    gif.append("\xFF\x00\x00\x00\x00\xFF", 6); // red, blue
    gif.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int i = 0; i < frameCount; ++i) {
        gif.append("\x21\xF9\x04\x04\x0A\x00\x00\x00", 8); // shown for 0.1 s
        gif.append(char(0x2C));
        u16(0);
        u16(0);
        u16(1);
        u16(1);
        gif.append(char(0));
        // Minimum code size 2, then clear (4), colour 0 and end (5) at 3
        // bits each, packed from the low bit.
        const unsigned codes = 4 | (0 << 3) | (5 << 6);
        gif.append(char(2));
        gif.append(char(2));
        gif.append(char(codes & 0xff));
        gif.append(char(codes >> 8));
        gif.append(char(0));
    }
    gif.append(char(0x3B));
    return gif;
}

// The CRC-32 that PNG chunks carry.
inline quint32 pngCrc(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : bytes) {
        crc ^= uchar(byte);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

// A PNG (as Qt writes it, header chunk first) made to declare another
// size; its pixel data stays as it was.
inline QByteArray withDeclaredPngSize(QByteArray png, QSize size) {
    auto put32 = [&png](int at, quint32 v) {
        for (int i = 0; i < 4; ++i) {
            png[at + i] = char((v >> (24 - 8 * i)) & 0xff);
        }
    };
    put32(16, quint32(size.width()));
    put32(20, quint32(size.height()));
    put32(29, pngCrc(png.mid(12, 17))); // over the chunk's type and data
    return png;
}

// A baseline JPEG made to declare another size in its frame header.
inline QByteArray withDeclaredJpegSize(QByteArray jpeg, QSize size) {
    const int frameHeader = int(jpeg.indexOf(QByteArray("\xFF\xC0", 2)));
    if (frameHeader < 0) {
        return QByteArray();
    }
    const int at = frameHeader + 5; // after marker, length and precision
    jpeg[at] = char(size.height() >> 8);
    jpeg[at + 1] = char(size.height() & 0xff);
    jpeg[at + 2] = char(size.width() >> 8);
    jpeg[at + 3] = char(size.width() & 0xff);
    return jpeg;
}

} // namespace test_images
