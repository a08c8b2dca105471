#include "recognition/fixed_texts.h"

#include "codec/text_codec.h"

namespace quillorn {

AnsiText Ansi(const char* utf8) {
    return Utf8ToAnsi(std::string_view(utf8));
}

}  // namespace quillorn
