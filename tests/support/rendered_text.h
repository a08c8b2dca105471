#pragma once

// Images of known text for the recognition tests and the accuracy benchmark, drawn with the fonts
// of Debian's font packages the way a screen shows them (grey anti-aliasing, no hinting tricks).
// Needs a QGuiApplication.

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillorn::testing {

struct TextStyle {
    QString family;
    int pixelSize = 16;
    bool lightOnDark = false;
};

inline QImage RenderText(const QStringList& lines, const TextStyle& style) {
    QFont font(style.family);
    font.setPixelSize(style.pixelSize);
    font.setStyleStrategy(QFont::PreferAntialias);
    const QFontMetrics metrics(font);
    const int lineHeight = metrics.height() + style.pixelSize / 3;
    int width = 0;
    for (const QString& line : lines) {
        width = std::max(width, metrics.horizontalAdvance(line));
    }
    // A margin like that of a hand-made screen selection around a few lines of a dialog.
    const int margin = style.pixelSize / 2 + 4;
    QImage image(width + 2 * margin, static_cast<int>(lines.size()) * lineHeight + 2 * margin,
                 QImage::Format_RGB32);
    const QColor paper = style.lightOnDark ? QColor(0x2b, 0x2b, 0x2b) : QColor(0xf5, 0xf5, 0xf5);
    const QColor ink = style.lightOnDark ? QColor(0xe8, 0xe8, 0xe8) : QColor(0x20, 0x20, 0x20);
    image.fill(paper);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(ink);
    int baseline = margin + metrics.ascent();
    for (const QString& line : lines) {
        painter.drawText(margin, baseline, line);
        baseline += lineHeight;
    }
    painter.end();
    return image;
}

inline std::vector<std::uint8_t> EncodeImage(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return {bytes.begin(), bytes.end()};
}

// The BMP file a screen selection yields: 14-byte file header, 40-byte information header with
// image size 0, 32 bits per pixel, rows bottom-up.
inline std::vector<std::uint8_t> EncodeSelectionBmp(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const auto width = static_cast<std::uint32_t>(image.width());
    const auto height = static_cast<std::uint32_t>(image.height());
    std::vector<std::uint8_t> bmp(54 + static_cast<std::size_t>(width) * height * 4, 0);
    const auto put = [&bmp](std::size_t offset, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bmp[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, static_cast<std::uint32_t>(bmp.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);
    put(28, 32, 2);
    for (std::uint32_t row = 0; row < height; ++row) {
        const auto* pixels =
            reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(row)));
        std::size_t offset = 54 + static_cast<std::size_t>(height - 1 - row) * width * 4;
        for (std::uint32_t x = 0; x < width; ++x) {
            bmp[offset++] = static_cast<std::uint8_t>(qBlue(pixels[x]));
            bmp[offset++] = static_cast<std::uint8_t>(qGreen(pixels[x]));
            bmp[offset++] = static_cast<std::uint8_t>(qRed(pixels[x]));
            bmp[offset++] = 0;
        }
    }
    return bmp;
}

}  // namespace quillorn::testing
