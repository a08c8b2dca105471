#include "app/dialog_units.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QStringList>

#include <cstdlib>

namespace quillorn {
namespace {

struct MapCase {
    const char* name;
    DialogBaseUnits base;
    QRect dialogUnits;
    QRect pixels;
};

class MapDialogRectTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapDialogRectTest, ScalesPositionAndSizeEachOnItsOwn) {
    const MapCase& c = GetParam();
    EXPECT_EQ(MapDialogRect(c.dialogUnits, c.base), c.pixels);
}

// Quarter of the width and eighth of the height, each rounded half away from zero; the size is
// not derived from rounded edges (x 1 and width 3 at average width 6 give 2 and 5, where the
// rounded right edge 6 would leave 4).
INSTANTIATE_TEST_SUITE_P(
    Cases, MapDialogRectTest,
    ::testing::Values(
        MapCase{"Exact", DialogBaseUnits{8, 16}, QRect(4, 8, 40, 16), QRect(8, 16, 80, 32)},
        MapCase{"HalvesRoundUp", DialogBaseUnits{6, 12}, QRect(1, 2, 3, 1), QRect(2, 3, 5, 2)},
        MapCase{"Mixed", DialogBaseUnits{5, 13}, QRect(1, 1, 2, 2), QRect(1, 2, 3, 3)},
        MapCase{"SizeOnItsOwn", DialogBaseUnits{7, 15}, QRect(3, 241, 45, 12),
                QRect(5, 452, 79, 23)},
        MapCase{"WindowSize", DialogBaseUnits{6, 14}, QRect(0, 0, 600, 280), QRect(0, 0, 900, 490)},
        MapCase{"Negative", DialogBaseUnits{6, 12}, QRect(-1, -2, 4, 8), QRect(-2, -3, 6, 12)}),
    [](const ::testing::TestParamInfo<MapCase>& info) { return info.param.name; });

TEST(DialogFontTest, NinePointsWithChineseGlyphs) {
    const QFont font = DialogFont();
    EXPECT_EQ(font.pointSize(), 9);
    EXPECT_EQ(font.families().value(0), QStringLiteral("MS Sans Serif"));
    // The Windows face is missing here; the fallbacks must draw the window's Chinese texts.
    const QFontMetrics metrics(font);
    for (const QChar c : QStringLiteral("截图保存配置百度在线识别免费飞桨点击这里查看")) {
        EXPECT_TRUE(metrics.inFont(c))
            << "no glyph for U+" << std::hex << static_cast<unsigned>(c.unicode());
    }
}

TEST(DialogFontTest, BaseUnitsFollowTheFont) {
    QFont font = DialogFont();
    const DialogBaseUnits nine = BaseUnitsOf(font);
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    EXPECT_LE(std::abs(nine.averageWidth * 52 - letters), 26);
    EXPECT_EQ(nine.height, metrics.ascent() + metrics.descent());

    font.setPointSize(18);
    const DialogBaseUnits eighteen = BaseUnitsOf(font);
    EXPECT_GT(eighteen.averageWidth, nine.averageWidth);
    EXPECT_GT(eighteen.height, nine.height);
}

}  // namespace
}  // namespace quillorn
