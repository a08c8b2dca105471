#pragma once

#include <QFont>
#include <QRect>

namespace quillorn {

// The two base units of a dialog font, in pixels: the average character width and the height.
struct DialogBaseUnits {
    int averageWidth = 0;
    int height = 0;
};

// The window's dialog font: 9 point "MS Sans Serif", falling back to sans-serif faces that carry
// the Chinese glyphs of the window's texts, since the Windows face is missing on most systems.
QFont DialogFont();

// Average width the Windows way: the advance of the 52 Latin letters divided by 52, rounded;
// height is ascent plus descent.
DialogBaseUnits BaseUnitsOf(const QFont& font);

// One horizontal dialog unit is a quarter of the average width, one vertical unit an eighth of
// the height; position and size are scaled and rounded each on its own, as the dialog manager
// does when it creates a control from its template.
QRect MapDialogRect(const QRect& dialogUnits, DialogBaseUnits base);

}  // namespace quillorn
