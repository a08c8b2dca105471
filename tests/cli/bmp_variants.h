#pragma once

#include <QColor>
#include <QImage>
#include <QVector>

#include <cstdint>
#include <vector>

namespace quillorn::test {

// BMP files of one picture in the layouts other programs write: palettes of 1, 4 and 8 bits, 8-bit
// run-length coding, 16 bits as 555 and as 565 bit fields, 32 bits with bit fields and with an
// alpha channel, rows top-down. Written byte by byte here, so that the tool meets each layout as
// a file from outside, not as the toolkit's own writer would make it.
class BmpWriter {
public:
    enum class Layout {
        kPalette1,
        kPalette4,
        kPalette8,
        kRle8,
        kRgb555,
        kBitfields565,
        kBitfields32,
        kAlpha32,
        kTopDown24,
    };

    // `picture` must use at most as many colours as the layout's palette holds.
    static std::vector<std::uint8_t> Write(const QImage& picture, Layout layout) {
        BmpWriter writer(picture, layout);
        return writer.m_file;
    }

private:
    BmpWriter(const QImage& picture, Layout layout) : m_picture(picture) {
        const int width = picture.width();
        const int height = picture.height();
        int bits = 24;
        std::uint32_t compression = 0;
        std::vector<std::uint32_t> masks;
        std::uint32_t headerSize = 40;
        switch (layout) {
            case Layout::kPalette1:
                bits = 1;
                break;
            case Layout::kPalette4:
                bits = 4;
                break;
            case Layout::kPalette8:
            case Layout::kRle8:
                bits = 8;
                compression = layout == Layout::kRle8 ? 1 : 0;
                break;
            case Layout::kRgb555:
                bits = 16;
                break;
            case Layout::kBitfields565:
                bits = 16;
                compression = 3;
                masks = {0xF800, 0x07E0, 0x001F};
                break;
            case Layout::kBitfields32:
                bits = 32;
                compression = 3;
                masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
                break;
            case Layout::kAlpha32:
                bits = 32;
                compression = 3;
                headerSize = 108;  // the version 4 header, which carries the alpha mask
                masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
                break;
            case Layout::kTopDown24:
                break;
        }
        if (bits <= 8) {
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    if (!m_palette.contains(picture.pixel(x, y))) {
                        m_palette.push_back(picture.pixel(x, y));
                    }
                }
            }
            m_palette.resize(1 << bits, qRgb(0, 0, 0));
        }
        std::vector<std::uint8_t> pixels =
            layout == Layout::kRle8 ? RunLengthRows() : PlainRows(bits, layout);
        const std::uint32_t masksInHeader = headerSize == 108 ? 0 : 4 * masks.size();
        const std::uint32_t offset =
            14 + headerSize + masksInHeader + 4 * static_cast<std::uint32_t>(m_palette.size());
        Put16(0x4D42);
        Put32(offset + static_cast<std::uint32_t>(pixels.size()));
        Put32(0);
        Put32(offset);
        Put32(headerSize);
        Put32(static_cast<std::uint32_t>(width));
        Put32(static_cast<std::uint32_t>(layout == Layout::kTopDown24 ? -height : height));
        Put16(1);
        Put16(static_cast<std::uint16_t>(bits));
        Put32(compression);
        Put32(static_cast<std::uint32_t>(pixels.size()));
        Put32(2835);
        Put32(2835);
        Put32(static_cast<std::uint32_t>(m_palette.size()));
        Put32(0);
        for (const std::uint32_t mask : masks) {
            Put32(mask);
        }
        if (headerSize == 108) {
            Put32(0x73524742);  // "sRGB"
            m_file.resize(14 + headerSize, 0);
        }
        for (const QRgb colour : m_palette) {
            m_file.insert(m_file.end(), {static_cast<std::uint8_t>(qBlue(colour)),
                                         static_cast<std::uint8_t>(qGreen(colour)),
                                         static_cast<std::uint8_t>(qRed(colour)), 0});
        }
        m_file.insert(m_file.end(), pixels.begin(), pixels.end());
    }

    int Index(QRgb colour) const { return static_cast<int>(m_palette.indexOf(colour)); }

    std::vector<std::uint8_t> PlainRows(int bits, Layout layout) const {
        const int width = m_picture.width();
        const int height = m_picture.height();
        const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
        std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(height), 0);
        for (int y = 0; y < height; ++y) {
            const int stored = layout == Layout::kTopDown24 ? y : height - 1 - y;
            std::uint8_t* row = rows.data() + stride * static_cast<std::size_t>(stored);
            for (int x = 0; x < width; ++x) {
                const QRgb c = m_picture.pixel(x, y);
                if (bits <= 8) {
                    const int perByte = 8 / bits;
                    const int shift = 8 - bits * (x % perByte + 1);
                    row[x / perByte] |= static_cast<std::uint8_t>(Index(c) << shift);
                } else if (bits == 16) {
                    const std::uint16_t value =
                        layout == Layout::kRgb555
                            ? static_cast<std::uint16_t>((qRed(c) >> 3) << 10 |
                                                         (qGreen(c) >> 3) << 5 | qBlue(c) >> 3)
                            : static_cast<std::uint16_t>((qRed(c) >> 3) << 11 |
                                                         (qGreen(c) >> 2) << 5 | qBlue(c) >> 3);
                    row[2 * x] = static_cast<std::uint8_t>(value);
                    row[2 * x + 1] = static_cast<std::uint8_t>(value >> 8);
                } else {
                    const int size = bits / 8;
                    row[size * x] = static_cast<std::uint8_t>(qBlue(c));
                    row[size * x + 1] = static_cast<std::uint8_t>(qGreen(c));
                    row[size * x + 2] = static_cast<std::uint8_t>(qRed(c));
                    if (size == 4) {
                        row[size * x + 3] = static_cast<std::uint8_t>(qAlpha(c));
                    }
                }
            }
        }
        return rows;
    }

    // Runs of one index, at most 255 long, each row ended by 0 0 and the picture by 0 1.
    std::vector<std::uint8_t> RunLengthRows() const {
        std::vector<std::uint8_t> data;
        for (int y = m_picture.height() - 1; y >= 0; --y) {
            int x = 0;
            while (x < m_picture.width()) {
                const int index = Index(m_picture.pixel(x, y));
                int run = 1;
                while (x + run < m_picture.width() && run < 255 &&
                       Index(m_picture.pixel(x + run, y)) == index) {
                    ++run;
                }
                data.push_back(static_cast<std::uint8_t>(run));
                data.push_back(static_cast<std::uint8_t>(index));
                x += run;
            }
            data.insert(data.end(), {0, 0});
        }
        data.insert(data.end(), {0, 1});
        return data;
    }

    void Put16(std::uint16_t value) {
        m_file.push_back(static_cast<std::uint8_t>(value));
        m_file.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    void Put32(std::uint32_t value) {
        Put16(static_cast<std::uint16_t>(value));
        Put16(static_cast<std::uint16_t>(value >> 16));
    }

    const QImage& m_picture;
    QVector<QRgb> m_palette;
    std::vector<std::uint8_t> m_file;
};

}  // namespace quillorn::test
