#include "app/control_text.h"

#include "codec/text_codec.h"

namespace quillorn {

AnsiText ToAnsiText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return Utf8ToAnsi(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString FromAnsiText(const AnsiText& text) {
    return QString::fromStdString(AnsiToUtf8(text));
}

}  // namespace quillorn
