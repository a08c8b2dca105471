#pragma once

#include <windows.h>

namespace quillorn {

// The multi-line result edit. A multi-line edit of a dialog answers Escape by closing the dialog
// (it posts WM_CLOSE to its parent); here Escape does nothing, as everywhere else in the window.
// Enter alone inserts nothing (the edit does not keep it), Ctrl+Enter starts a new line.
void BindResultBox(HWND box);

}  // namespace quillorn
