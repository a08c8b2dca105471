#pragma once

#include <windows.h>

#include <array>

namespace quillorn {

class SnapshotSurface;

// The rubber band around a selection (canvas pixels, right and bottom exclusive): a red pen two
// pixels wide drawn NOT-XOR, a ring centred on the selection's edge, so that drawing it a second
// time restores every pixel it changed; and beside it a ring one pixel wide of black over light
// and white over dark pixels, which shows where NOT-XOR with red barely changes a pixel
// (mid-grey #808080 turns into #807F7F).
class SelectionBand {
public:
    SelectionBand();
    SelectionBand(const SelectionBand&) = delete;
    SelectionBand& operator=(const SelectionBand&) = delete;
    ~SelectionBand();

    // Draws the band over what `target` shows. The same call again erases it.
    void DrawBand(HDC target, const RECT& selection) const;
    // Draws the outline from the snapshot's pixels (`background` off the picture).
    void DrawOutline(HDC target, const RECT& selection, const SnapshotSurface& snapshot,
                     COLORREF background) const;
    // The four strips of the outline, top, bottom, left, right.
    static std::array<RECT, 4> OutlineStrips(const RECT& selection);

private:
    HPEN m_pen;
};

}  // namespace quillorn
