#include "win32/result_box.h"

#include <commctrl.h>

namespace quillorn {
namespace {

constexpr UINT_PTR kSubclassId = 1;

LRESULT CALLBACK ResultBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam,
                               UINT_PTR /*id*/, DWORD_PTR /*data*/) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
            if (wParam == VK_ESCAPE) {
                return 0;
            }
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(box, &ResultBoxProc, kSubclassId);
            break;
        default:
            break;
    }
    return DefSubclassProc(box, message, wParam, lParam);
}

}  // namespace

void BindResultBox(HWND box) {
    SetWindowSubclass(box, &ResultBoxProc, kSubclassId, 0);
}

}  // namespace quillorn
