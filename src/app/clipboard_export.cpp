#include "app/clipboard_export.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quillorn {

void ExportToClipboard(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(text, QClipboard::Clipboard);
    if (clipboard->supportsSelection()) {
        clipboard->setText(text, QClipboard::Selection);
    }
}

}  // namespace quillorn
