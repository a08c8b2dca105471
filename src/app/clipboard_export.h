#pragma once

#include <QString>

namespace quillorn {

// Puts the recognised text on the clipboard, and on the X primary selection where there is one,
// so that both Ctrl+V and the middle button paste it.
void ExportToClipboard(const QString& text);

}  // namespace quillorn
