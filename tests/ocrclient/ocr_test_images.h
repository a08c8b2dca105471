#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <string>

namespace quillorn::testsupport {

// The Base64 text of a white picture of the given size, encoded in `format` ("BMP", "PNG", "JPG").
inline std::string Base64Picture(const char* format, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toBase64().toStdString();
}

}  // namespace quillorn::testsupport
