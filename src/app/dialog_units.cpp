#include "app/dialog_units.h"

#include <QFontMetrics>
#include <QStringList>

namespace quillorn {
namespace {

// a * b / c rounded half away from zero, the rounding of the Windows MulDiv the dialog manager
// uses.
int MulDiv(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

QFont DialogFont() {
    QFont font;
    font.setFamilies(QStringList{QStringLiteral("MS Sans Serif"),
                                 QStringLiteral("WenQuanYi Micro Hei"),
                                 QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                                 QStringLiteral("sans-serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(9);
    return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // (w / 26 + 1) / 2 is how Windows rounds w / 52.
    return DialogBaseUnits{(letters / 26 + 1) / 2, metrics.ascent() + metrics.descent()};
}

QRect MapDialogRect(const QRect& dialogUnits, DialogBaseUnits base) {
    return QRect(MulDiv(dialogUnits.x(), base.averageWidth, 4),
                 MulDiv(dialogUnits.y(), base.height, 8),
                 MulDiv(dialogUnits.width(), base.averageWidth, 4),
                 MulDiv(dialogUnits.height(), base.height, 8));
}

}  // namespace quillorn
