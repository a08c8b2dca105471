#pragma once

#include <QString>

#include "codec/byte_buffer.h"

namespace quillorn {

// Control texts cross into the program as code page 936 and back; these are the only places
// where a QString turns into AnsiText. A character code page 936 cannot hold becomes "?".
AnsiText ToAnsiText(const QString& text);
QString FromAnsiText(const AnsiText& text);

}  // namespace quillorn
