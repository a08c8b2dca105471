// The compiled resource script against the window templates: every control's id,
// class, style, extended style, text and rectangle in dialog units, in template order; the
// capture window's template; the version block, manifest, icon and capture cursor.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "win32/resource.h"

namespace quillorn {
namespace {

// The pieces of an extended dialog template that the program relies on.
struct DialogItem {
    DWORD id = 0;
    std::wstring windowClass;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::wstring text;
    short x = 0, y = 0, cx = 0, cy = 0;
};

struct Dialog {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::wstring menu;
    std::wstring windowClass;
    std::wstring caption;
    WORD pointSize = 0;
    std::wstring typeface;
    std::vector<DialogItem> items;
};

class TemplateReader {
public:
    TemplateReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    template <typename T>
    T Read() {
        T value{};
        if (m_at + sizeof(T) <= m_size) {
            std::memcpy(&value, m_data + m_at, sizeof(T));
        }
        m_at += sizeof(T);
        return value;
    }
    std::wstring String() {
        std::wstring text;
        for (WORD c = Read<WORD>(); c != 0 && m_at <= m_size; c = Read<WORD>()) {
            text.push_back(static_cast<wchar_t>(c));
        }
        return text;
    }
    // A string, nothing (0) or an ordinal (0xFFFF then a number), which predefined classes use.
    std::wstring StringOrOrdinal() {
        const WORD first = Read<WORD>();
        if (first == 0) {
            return {};
        }
        if (first == 0xFFFF) {
            switch (const WORD ordinal = Read<WORD>()) {
                case 0x80:
                    return L"Button";
                case 0x81:
                    return L"Edit";
                case 0x82:
                    return L"Static";
                default:
                    return L"#" + std::to_wstring(ordinal);
            }
        }
        m_at -= sizeof(WORD);
        return String();
    }
    void AlignToDword() { m_at = (m_at + 3) & ~std::size_t{3}; }
    bool Overrun() const { return m_at > m_size; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

std::vector<std::uint8_t> ResourceBytes(LPCWSTR type, WORD id) {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) {
        return {};
    }
    const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, found)));
    return std::vector<std::uint8_t>(data, data + SizeofResource(nullptr, found));
}

Dialog ReadDialog(WORD id) {
    const std::vector<std::uint8_t> bytes = ResourceBytes(RT_DIALOG, id);
    Dialog dialog;
    TemplateReader reader(bytes.data(), bytes.size());
    EXPECT_EQ(reader.Read<WORD>(), 1) << "not an extended template";
    EXPECT_EQ(reader.Read<WORD>(), 0xFFFF) << "not an extended template";
    reader.Read<DWORD>();  // help id
    dialog.exStyle = reader.Read<DWORD>();
    dialog.style = reader.Read<DWORD>();
    const WORD count = reader.Read<WORD>();
    dialog.x = reader.Read<short>();
    dialog.y = reader.Read<short>();
    dialog.cx = reader.Read<short>();
    dialog.cy = reader.Read<short>();
    dialog.menu = reader.StringOrOrdinal();
    dialog.windowClass = reader.StringOrOrdinal();
    dialog.caption = reader.String();
    if ((dialog.style & DS_SETFONT) != 0) {
        dialog.pointSize = reader.Read<WORD>();
        reader.Read<WORD>();  // weight
        reader.Read<BYTE>();  // italic
        reader.Read<BYTE>();  // character set
        dialog.typeface = reader.String();
    }
    for (WORD i = 0; i < count && !reader.Overrun(); ++i) {
        reader.AlignToDword();
        DialogItem item;
        reader.Read<DWORD>();  // help id
        item.exStyle = reader.Read<DWORD>();
        item.style = reader.Read<DWORD>();
        item.x = reader.Read<short>();
        item.y = reader.Read<short>();
        item.cx = reader.Read<short>();
        item.cy = reader.Read<short>();
        item.id = reader.Read<DWORD>();
        item.windowClass = reader.StringOrOrdinal();
        item.text = reader.StringOrOrdinal();
        const WORD extra = reader.Read<WORD>();
        for (WORD skip = 0; skip < extra; ++skip) {
            reader.Read<BYTE>();
        }
        dialog.items.push_back(item);
    }
    EXPECT_FALSE(reader.Overrun());
    return dialog;
}

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// The controls of the main window, in template order.
const DialogItem kMainWindowControls[] = {
    {1001, L"Static", kChild | SS_BITMAP | SS_CENTERIMAGE, 0, L"", 6, 3, 288, 219},
    {1002, L"Edit", kChild | ES_MULTILINE | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, L"", 306, 3,
     288, 219},
    {1003, L"Static", kChild | SS_RIGHT | SS_CENTERIMAGE, 0, L"Secret Key:", 3, 241, 45, 12},
    {1004, L"Static", kChild | SS_RIGHT | SS_CENTERIMAGE, 0, L"API Key:", 3, 256, 45, 12},
    {1005, L"SysLink", kChild | LWS_TRANSPARENT, 0,
     L"<a>点击这里查看：如何获取 API Key 和 Secret Key</a>", 36, 225, 178, 12},
    {1006, L"Edit", kChild | ES_CENTER | ES_PASSWORD | WS_TABSTOP, WS_EX_CLIENTEDGE, L"", 54, 240,
     198, 12},
    {1007, L"Edit", kChild | ES_CENTER | WS_TABSTOP, WS_EX_CLIENTEDGE, L"", 54, 255, 198, 12},
    {1008, L"Button", kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, L"保存配置", 255, 240, 39, 27},
    {1009, L"Button", kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, L"截图", 306, 240, 39, 27},
    {1010, L"Button", kChild | BS_PUSHBUTTON | WS_TABSTOP, 0,
     L"百度在线识别（需要填写API Key 和 Secret Key）", 354, 237, 240, 15},
    {1011, L"Button", kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, L"免费飞桨识别（识别率低，有点慢）",
     354, 255, 240, 15},
    {1012, L"Button", kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 0,
     L"重新获取百度AccessToken（鉴权认证，每个月获取一次即可）", 357, 225, 228, 9},
};

TEST(ResourceScriptTest, MainWindowTemplateIsTheDescribedOne) {
    const Dialog dialog = ReadDialog(IDD_MAIN_WINDOW);
    EXPECT_EQ(dialog.style, 0x10CA0840u);
    EXPECT_EQ(dialog.exStyle, 0u);
    EXPECT_EQ(dialog.x, 0);
    EXPECT_EQ(dialog.y, 0);
    EXPECT_EQ(dialog.cx, 600);
    EXPECT_EQ(dialog.cy, 280);
    EXPECT_EQ(dialog.menu, L"");
    EXPECT_EQ(dialog.windowClass, L"");
    EXPECT_EQ(dialog.caption, L"Quillorn");
    EXPECT_EQ(dialog.pointSize, 9);
    EXPECT_EQ(dialog.typeface, L"MS Sans Serif");

    ASSERT_EQ(dialog.items.size(), std::size(kMainWindowControls));
    for (std::size_t i = 0; i < dialog.items.size(); ++i) {
        const DialogItem& got = dialog.items[i];
        const DialogItem& want = kMainWindowControls[i];
        SCOPED_TRACE(want.id);
        EXPECT_EQ(got.id, want.id);
        // Window class names are compared without regard to case; windres writes them upper case.
        EXPECT_EQ(
            CompareStringOrdinal(got.windowClass.c_str(), -1, want.windowClass.c_str(), -1, TRUE),
            CSTR_EQUAL);
        EXPECT_EQ(got.style, want.style) << std::hex << got.style << " " << want.style;
        EXPECT_EQ(got.exStyle, want.exStyle);
        EXPECT_TRUE(got.text == want.text);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.cx, want.cx);
        EXPECT_EQ(got.cy, want.cy);
    }
}

INT_PTR CALLBACK PlainDialogProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, static_cast<int>(std::size(name)));
    return name;
}

std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The template as the dialog manager builds it: each control where its dialog units, mapped by
// the dialog's own font, put it, with its class, styles and text.
TEST(ResourceScriptTest, MainWindowMadeFromTheTemplateHasEveryControlWhereItsUnitsSay) {
    const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LINK_CLASS};
    ASSERT_TRUE(InitCommonControlsEx(&controls));
    // Built hidden, so that it never covers the picture a snapshot test is reading.
    std::vector<std::uint8_t> hidden = ResourceBytes(RT_DIALOG, IDD_MAIN_WINDOW);
    ASSERT_GE(hidden.size(), 16u);
    DWORD style = 0;
    std::memcpy(&style, hidden.data() + 12, sizeof style);  // an extended template's style
    style &= ~static_cast<DWORD>(WS_VISIBLE);
    std::memcpy(hidden.data() + 12, &style, sizeof style);
    HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr),
                                             reinterpret_cast<const DLGTEMPLATE*>(hidden.data()),
                                             nullptr, &PlainDialogProc, 0);
    ASSERT_NE(dialog, nullptr) << "error " << GetLastError();
    for (const DialogItem& want : kMainWindowControls) {
        SCOPED_TRACE(want.id);
        HWND control = GetDlgItem(dialog, static_cast<int>(want.id));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(
            CompareStringOrdinal(ClassOf(control).c_str(), -1, want.windowClass.c_str(), -1, TRUE),
            CSTR_EQUAL);
        const auto style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
        EXPECT_EQ(style & want.style, want.style) << std::hex << style << " " << want.style;
        const auto exStyle = static_cast<DWORD>(GetWindowLongW(control, GWL_EXSTYLE));
        EXPECT_EQ(exStyle & want.exStyle, want.exStyle) << std::hex << exStyle;
        EXPECT_TRUE(TextOf(control) == want.text);
        // The dialog manager maps the position and the size each on their own, as the window is
        // created from them, so the far edge is not the mapped sum of the units.
        RECT units{want.x, want.y, want.cx, want.cy};
        ASSERT_TRUE(MapDialogRect(dialog, &units));
        RECT placed{};
        GetWindowRect(control, &placed);
        MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&placed), 2);
        EXPECT_EQ(placed.left, units.left);
        EXPECT_EQ(placed.top, units.top);
        EXPECT_EQ(placed.right - placed.left, units.right);
        EXPECT_EQ(placed.bottom - placed.top, units.bottom);
    }
    DestroyWindow(dialog);
}

TEST(ResourceScriptTest, CaptureWindowTemplateIsABarePopup) {
    const Dialog dialog = ReadDialog(IDD_CAPTURE_WINDOW);
    EXPECT_EQ(dialog.style, static_cast<DWORD>(WS_POPUP | WS_VISIBLE | DS_SETFONT));
    EXPECT_EQ(dialog.exStyle, 0u);
    EXPECT_EQ(dialog.x, 10);
    EXPECT_EQ(dialog.y, 10);
    EXPECT_EQ(dialog.cx, 150);
    EXPECT_EQ(dialog.cy, 100);
    EXPECT_EQ(dialog.caption, L"");
    EXPECT_EQ(dialog.pointSize, 8);
    EXPECT_EQ(dialog.typeface, L"MS Sans Serif");
    EXPECT_TRUE(dialog.items.empty());
}

TEST(ResourceScriptTest, VersionBlockIsQuillorn1000InSimplifiedChinese) {
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    DWORD ignored = 0;
    std::vector<std::uint8_t> block(GetFileVersionInfoSizeW(self.c_str(), &ignored));
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(
        GetFileVersionInfoW(self.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    ASSERT_GE(length, 4u);
    EXPECT_EQ(translation[0], 0x0804);
    EXPECT_EQ(translation[1], 1200);

    const std::pair<const wchar_t*, const wchar_t*> texts[] = {
        {L"FileVersion", L"1.0.0.0"},   {L"ProductVersion", L"1.0.0.0"},
        {L"CompanyName", L"Quillorn"},  {L"FileDescription", L"Quillorn"},
        {L"InternalName", L"Quillorn"}, {L"OriginalFilename", L"Quillorn"},
        {L"ProductName", L"Quillorn"},
    };
    for (const auto& [name, value] : texts) {
        wchar_t* got = nullptr;
        const std::wstring path = std::wstring(L"\\StringFileInfo\\080404B0\\") + name;
        ASSERT_TRUE(
            VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&got), &length));
        EXPECT_TRUE(std::wstring(got) == value);
    }
}

TEST(ResourceScriptTest, ManifestAsksForCommonControls6AndPerMonitorDpi) {
    const std::vector<std::uint8_t> bytes = ResourceBytes(RT_MANIFEST, 1);
    const std::string manifest(bytes.begin(), bytes.end());
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
              std::string::npos);
    EXPECT_NE(manifest.find("PerMonitorV2"), std::string::npos);
}

// Every size Windows asks for (title bars, taskbar, Explorer's views up to the largest), each one
// picked by the system's own lookup and made into an icon of that size; the drawing's own 32-pixel
// image first, for decoders that take the first. The icon is made at the image's own size, so
// its width is that of the image's pixels.
TEST(ResourceScriptTest, IconGroupHoldsEverySizeFrom16To256) {
    const std::vector<std::uint8_t> group = ResourceBytes(RT_GROUP_ICON, IDI_QUILLORN);
    ASSERT_GE(group.size(), 6u);
    const std::size_t count = group[4] | (group[5] << 8);
    ASSERT_EQ(group.size(), 6u + 14u * count);
    EXPECT_EQ(group[6], 32);
    std::vector<int> sizes;
    for (std::size_t i = 0; i < count; ++i) {
        const int width = group[6 + 14 * i] == 0 ? 256 : group[6 + 14 * i];
        EXPECT_EQ(group[6 + 14 * i + 1], group[6 + 14 * i]) << "square, entry " << i;
        sizes.push_back(width);
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));

    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const int id = LookupIconIdFromDirectoryEx(const_cast<std::uint8_t*>(group.data()), TRUE,
                                                   size, size, LR_DEFAULTCOLOR);
        ASSERT_NE(id, 0) << size;
        int pickedWidth = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if ((group[6 + 14 * i + 12] | (group[6 + 14 * i + 13] << 8)) == id) {
                pickedWidth = group[6 + 14 * i] == 0 ? 256 : group[6 + 14 * i];
            }
        }
        EXPECT_EQ(pickedWidth, size);
        std::vector<std::uint8_t> image = ResourceBytes(RT_ICON, static_cast<WORD>(id));
        ASSERT_FALSE(image.empty()) << size;
        HICON icon = CreateIconFromResourceEx(image.data(), static_cast<DWORD>(image.size()), TRUE,
                                              0x00030000, 0, 0, LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr) << size;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info)) << size;
        BITMAP bitmap{};
        GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, size);
        if (info.hbmColor != nullptr) {
            DeleteObject(info.hbmColor);
        }
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

// The cursor's pixels: the top two rows and the left two columns black (both masks 0), every other
// pixel inverting the screen (both masks 1); the hot spot at the top-left pixel.
TEST(ResourceScriptTest, CaptureCursorIsACornerMarkOverAnInvertingSquare) {
    const std::vector<std::uint8_t> group = ResourceBytes(RT_GROUP_CURSOR, IDC_CAPTURE_CURSOR);
    ASSERT_GE(group.size(), 6u + 14u);
    ASSERT_EQ(group[4], 1);
    const WORD imageId = static_cast<WORD>(group[6 + 12] | (group[6 + 13] << 8));
    const std::vector<std::uint8_t> image = ResourceBytes(RT_CURSOR, imageId);
    const std::size_t header = 4;  // the hot spot, two words
    const std::size_t masks = header + 40 + 8;
    ASSERT_EQ(image.size(), masks + 2 * 32 * 4);
    EXPECT_EQ(image[0] | (image[1] << 8), 0);
    EXPECT_EQ(image[2] | (image[3] << 8), 0);
    BITMAPINFOHEADER info{};
    std::memcpy(&info, image.data() + header, sizeof(info));
    EXPECT_EQ(info.biWidth, 32);
    EXPECT_EQ(info.biHeight, 64);
    EXPECT_EQ(info.biBitCount, 1);
    auto bit = [&](std::size_t maskOffset, int x, int y) {
        // Rows are stored bottom-up, the most significant bit first.
        const std::size_t row = masks + maskOffset + static_cast<std::size_t>(31 - y) * 4;
        return (image[row + static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1;
    };
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const int expected = (x < 2 || y < 2) ? 0 : 1;
            ASSERT_EQ(bit(0, x, y), expected) << "XOR mask at " << x << "," << y;
            ASSERT_EQ(bit(32 * 4, x, y), expected) << "AND mask at " << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace quillorn
