#pragma once

// Rendered crops of screen interfaces with their text, for the offline engines' tests and the
// accuracy benchmark: menus, button rows, tab bars, dialogs, tables, code and chat, light and
// dark, in the CJK and Latin faces of Debian's font packages at screen sizes. Each crop is drawn
// the way a toolkit draws it (grey anti-aliasing, frames, highlights), and its truth is the
// text of each visual row, left to right, in reading order. Needs a QGuiApplication.

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace quillorn::testing {

enum class CropKind { Menu, Buttons, Tabs, Dialog, Table, Code, Chat };

inline const char* CropKindName(CropKind kind) {
    switch (kind) {
        case CropKind::Menu:
            return "menu";
        case CropKind::Buttons:
            return "buttons";
        case CropKind::Tabs:
            return "tabs";
        case CropKind::Dialog:
            return "dialog";
        case CropKind::Table:
            return "table";
        case CropKind::Code:
            return "code";
        case CropKind::Chat:
            return "chat";
    }
    return "?";
}

struct CropStyle {
    QString family;
    int pixelSize = 14;
    bool dark = false;
};

struct ScreenCrop {
    CropKind kind = CropKind::Menu;
    CropStyle style;
    QImage image;
    QStringList lines;  // the truth: one entry per visual row
};

namespace detail {

struct Palette {
    QColor paper, ink, faint, frame, highlight, highlightInk, bubble;
};

inline Palette PaletteFor(bool dark) {
    if (dark) {
        return {QColor(0x2b, 0x2d, 0x30), QColor(0xdf, 0xe1, 0xe5), QColor(0x9a, 0x9d, 0xa3),
                QColor(0x55, 0x58, 0x5e), QColor(0x2f, 0x65, 0xca), QColor(0xff, 0xff, 0xff),
                QColor(0x3c, 0x3f, 0x44)};
    }
    return {QColor(0xf6, 0xf6, 0xf6), QColor(0x1f, 0x1f, 0x1f), QColor(0x6b, 0x6b, 0x6b),
            QColor(0xb8, 0xb8, 0xb8), QColor(0x33, 0x7a, 0xe0), QColor(0xff, 0xff, 0xff),
            QColor(0xe4, 0xef, 0xfb)};
}

// Picks entry `variant` of a pool, wrapping around.
template <std::size_t N>
const QStringList& Pick(const std::array<QStringList, N>& pool, int variant) {
    return pool[static_cast<std::size_t>(variant) % N];
}

class Canvas {
public:
    Canvas(const CropStyle& style, bool monospace = false)
        : m_palette(PaletteFor(style.dark)),
          m_font(monospace ? QString("DejaVu Sans Mono") : style.family),
          m_metrics(m_font) {
        m_font.setPixelSize(style.pixelSize);
        m_font.setStyleStrategy(QFont::PreferAntialias);
        m_metrics = QFontMetrics(m_font);
    }

    const QFontMetrics& metrics() const { return m_metrics; }
    const Palette& palette() const { return m_palette; }
    int Width(const QString& text) const { return m_metrics.horizontalAdvance(text); }
    int LineHeight() const { return m_metrics.height(); }

    QImage Begin(int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(m_palette.paper);
        return image;
    }

    void Text(QPainter& painter, int x, int top, const QString& text, const QColor& color) const {
        painter.setFont(m_font);
        painter.setPen(color);
        painter.drawText(x, top + m_metrics.ascent(), text);
    }

private:
    Palette m_palette;
    QFont m_font;
    QFontMetrics m_metrics;
};

inline const std::array<QStringList, 4> kMenus = {
    QStringList{"新建窗口|Ctrl+N", "打开文件...|Ctrl+O", "保存|Ctrl+S", "另存为...|Ctrl+Shift+S",
                "退出|Ctrl+Q"},
    QStringList{"撤销|Ctrl+Z", "重做|Ctrl+Y", "剪切|Ctrl+X", "复制|Ctrl+C", "粘贴|Ctrl+V"},
    QStringList{"Open Recent", "Reload from Disk|F5", "Print...|Ctrl+P", "Close Tab|Ctrl+W"},
    QStringList{"首选项", "检查更新", "关于 Quillorn", "帮助文档|F1"},
};
inline const std::array<QStringList, 5> kButtons = {
    QStringList{"确定", "取消", "应用"}, QStringList{"保存", "不保存", "取消"},
    QStringList{"OK", "Cancel"},         QStringList{"上一步", "下一步", "完成"},
    QStringList{"重试", "忽略", "Help"},
};
inline const std::array<QStringList, 4> kTabs = {
    QStringList{"常规", "网络", "快捷键", "高级"},
    QStringList{"General", "Accounts", "Privacy"},
    QStringList{"文件", "编辑", "视图", "帮助"},
    QStringList{"输出", "调试控制台", "终端", "问题 3"},
};
inline const std::array<QStringList, 4> kDialogs = {
    QStringList{"保存更改", "是否保存对“报告.docx”的更改？", "如果不保存，你的更改将丢失。",
                "保存|不保存|取消"},
    QStringList{"网络错误", "无法连接到服务器，请检查网络设置。", "错误代码：0x80072EFD",
                "重试|关闭"},
    QStringList{"Delete files", "Delete 3 selected files permanently?", "This cannot be undone.",
                "Delete|Cancel"},
    QStringList{"更新可用", "新版本 2.4.1 已发布，是否立即安装？", "下载大小：36.5 MB",
                "立即安装|稍后提醒"},
};
inline const std::array<QStringList, 3> kTables = {
    QStringList{"名称|大小|修改日期", "报告.docx|24 KB|2024-03-01", "照片.png|1.2 MB|2024-02-17",
                "备份.zip|350 MB|2023-12-30"},
    QStringList{"进程|CPU|内存", "浏览器|12.5%|820 MB", "编辑器|3.1%|240 MB"},
    QStringList{"Name|Status|Owner", "build-linux|passed|ci-bot", "deploy|failed|admin"},
};
inline const std::array<QStringList, 3> kCode = {
    QStringList{"for (int i = 0; i < count; ++i) {", "    total += values[i];", "}",
                "return total / count;"},
    QStringList{"def load(path):", "    with open(path) as f:", "        return json.load(f)"},
    QStringList{"// 读取配置文件", "auto config = Load(\"settings.ini\");",
                "if (!config) return false;"},
};
inline const std::array<QStringList, 4> kChats = {
    QStringList{"张伟 10:24", "明天上午的会议改到三点了", "李娜 10:26", "好的，收到！"},
    QStringList{"Alex 09:12", "Can you review my pull request?", "王芳 09:15",
                "没问题，下午看一下"},
    QStringList{"陈晨 昨天", "文件已经发到你的邮箱了，请查收。"},
    QStringList{"Mia 18:40", "See you at 7 pm", "刘洋 18:42", "不见不散"},
};

inline QStringList Split(const QString& entry) {
    return entry.split('|');
}

inline QString Joined(const QString& entry) {
    return Split(entry).join(' ');
}

inline ScreenCrop Menu(const CropStyle& style, int variant) {
    Canvas canvas(style);
    const QStringList& items = Pick(kMenus, variant);
    const int pad = style.pixelSize;
    const int rowHeight = canvas.LineHeight() + style.pixelSize / 2 + 4;
    int labelWidth = 0;
    int keyWidth = 0;
    for (const QString& item : items) {
        const QStringList parts = Split(item);
        labelWidth = std::max(labelWidth, canvas.Width(parts[0]));
        keyWidth = std::max(keyWidth, parts.size() > 1 ? canvas.Width(parts[1]) : 0);
    }
    const int width = pad + labelWidth + 4 * pad + keyWidth + pad;
    QImage image = canvas.Begin(width, static_cast<int>(items.size()) * rowHeight + pad);
    QPainter painter(&image);
    painter.setPen(canvas.palette().frame);
    painter.drawRect(0, 0, image.width() - 1, image.height() - 1);
    ScreenCrop crop{CropKind::Menu, style, {}, {}};
    for (int i = 0; i < items.size(); ++i) {
        const QStringList parts = Split(items[i]);
        const int top = pad / 2 + i * rowHeight;
        const bool highlighted = i == variant % static_cast<int>(items.size());
        if (highlighted) {
            painter.fillRect(2, top, width - 4, rowHeight, canvas.palette().highlight);
        }
        const QColor ink = highlighted ? canvas.palette().highlightInk : canvas.palette().ink;
        const int textTop = top + (rowHeight - canvas.LineHeight()) / 2;
        canvas.Text(painter, pad, textTop, parts[0], ink);
        if (parts.size() > 1) {
            canvas.Text(painter, width - pad - canvas.Width(parts[1]), textTop, parts[1],
                        highlighted ? ink : canvas.palette().faint);
        }
        crop.lines << Joined(items[i]);
    }
    painter.end();
    crop.image = image;
    return crop;
}

// One row of framed labels: buttons, or tabs with the current one raised.
inline ScreenCrop Row(CropKind kind, const CropStyle& style, int variant) {
    Canvas canvas(style);
    const QStringList& labels =
        kind == CropKind::Tabs ? Pick(kTabs, variant) : Pick(kButtons, variant);
    const int pad = style.pixelSize;
    const int gap = kind == CropKind::Tabs ? 0 : style.pixelSize / 2 + 2;
    const int height = canvas.LineHeight() + pad;
    int width = pad;
    for (const QString& label : labels) {
        width +=
            std::max(canvas.Width(label) + 2 * pad, kind == CropKind::Tabs ? 0 : 5 * pad) + gap;
    }
    width += pad - gap;
    QImage image = canvas.Begin(width, height + pad);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    int x = pad;
    const int current = variant % static_cast<int>(labels.size());
    for (int i = 0; i < labels.size(); ++i) {
        const int boxWidth =
            std::max(canvas.Width(labels[i]) + 2 * pad, kind == CropKind::Tabs ? 0 : 5 * pad);
        const QRect box(x, pad / 2, boxWidth, height);
        QColor ink = canvas.palette().ink;
        if (kind == CropKind::Tabs) {
            if (i == current) {
                painter.fillRect(box, canvas.palette().bubble);
                painter.fillRect(box.x(), box.bottom() - 2, box.width(), 3,
                                 canvas.palette().highlight);
            } else {
                ink = canvas.palette().faint;
            }
        } else if (i == 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(canvas.palette().highlight);
            painter.drawRoundedRect(box, 4, 4);
            ink = canvas.palette().highlightInk;
        } else {
            painter.setPen(canvas.palette().frame);
            painter.setBrush(canvas.palette().bubble);
            painter.drawRoundedRect(box, 4, 4);
        }
        canvas.Text(painter, x + (boxWidth - canvas.Width(labels[i])) / 2,
                    box.y() + (height - canvas.LineHeight()) / 2, labels[i], ink);
        x += boxWidth + gap;
    }
    painter.end();
    return {kind, style, image, {labels.join(' ')}};
}

inline ScreenCrop Dialog(const CropStyle& style, int variant) {
    Canvas canvas(style);
    const QStringList& texts = Pick(kDialogs, variant);
    const int pad = style.pixelSize;
    const QStringList buttons = Split(texts.back());
    int buttonsWidth = 0;
    for (const QString& label : buttons) {
        buttonsWidth += std::max(canvas.Width(label) + 2 * pad, 5 * pad) + pad / 2;
    }
    int width = buttonsWidth + 2 * pad;
    for (int i = 0; i + 1 < texts.size(); ++i) {
        width = std::max(width, canvas.Width(texts[i]) + 2 * pad);
    }
    const int line = canvas.LineHeight();
    const int titleHeight = line + pad;
    const int bodyTop = titleHeight + pad;
    const int buttonTop = bodyTop + static_cast<int>(texts.size() - 2) * (line + pad / 2) + pad;
    QImage image = canvas.Begin(width, buttonTop + line + pad + pad);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(0, 0, width, titleHeight, canvas.palette().bubble);
    canvas.Text(painter, pad, pad / 2, texts[0], canvas.palette().ink);
    for (int i = 1; i + 1 < texts.size(); ++i) {
        canvas.Text(painter, pad, bodyTop + (i - 1) * (line + pad / 2), texts[i],
                    i == 1 ? canvas.palette().ink : canvas.palette().faint);
    }
    int x = width - pad - buttonsWidth + pad / 2;
    for (int i = 0; i < buttons.size(); ++i) {
        const int boxWidth = std::max(canvas.Width(buttons[i]) + 2 * pad, 5 * pad);
        const QRect box(x, buttonTop, boxWidth, line + pad);
        painter.setPen(i == 0 ? Qt::NoPen : QPen(canvas.palette().frame));
        painter.setBrush(i == 0 ? canvas.palette().highlight : canvas.palette().paper);
        painter.drawRoundedRect(box, 4, 4);
        canvas.Text(painter, x + (boxWidth - canvas.Width(buttons[i])) / 2, buttonTop + pad / 2,
                    buttons[i], i == 0 ? canvas.palette().highlightInk : canvas.palette().ink);
        x += boxWidth + pad / 2;
    }
    painter.end();
    QStringList lines = texts.mid(0, texts.size() - 1);
    lines << buttons.join(' ');
    return {CropKind::Dialog, style, image, lines};
}

inline ScreenCrop Table(const CropStyle& style, int variant) {
    Canvas canvas(style);
    const QStringList& rows = Pick(kTables, variant);
    const int pad = style.pixelSize;
    std::vector<int> columns;
    for (const QString& row : rows) {
        const QStringList cells = Split(row);
        columns.resize(std::max(columns.size(), static_cast<std::size_t>(cells.size())), 0);
        for (int c = 0; c < cells.size(); ++c) {
            columns[static_cast<std::size_t>(c)] =
                std::max(columns[static_cast<std::size_t>(c)], canvas.Width(cells[c]));
        }
    }
    int width = pad;
    for (const int column : columns) {
        width += column + 2 * pad;
    }
    const int rowHeight = canvas.LineHeight() + pad / 2 + 2;
    QImage image = canvas.Begin(width, static_cast<int>(rows.size()) * rowHeight + pad);
    QPainter painter(&image);
    ScreenCrop crop{CropKind::Table, style, {}, {}};
    for (int r = 0; r < rows.size(); ++r) {
        const int top = pad / 2 + r * rowHeight;
        if (r == 0) {
            painter.fillRect(0, top, width, rowHeight, canvas.palette().bubble);
        }
        painter.setPen(canvas.palette().frame);
        painter.drawLine(0, top + rowHeight - 1, width, top + rowHeight - 1);
        const QStringList cells = Split(rows[r]);
        int x = pad;
        for (int c = 0; c < cells.size(); ++c) {
            canvas.Text(painter, x, top + (rowHeight - canvas.LineHeight()) / 2, cells[c],
                        canvas.palette().ink);
            x += columns[static_cast<std::size_t>(c)] + 2 * pad;
        }
        crop.lines << cells.join(' ');
    }
    painter.end();
    crop.image = image;
    return crop;
}

inline ScreenCrop Code(const CropStyle& style, int variant) {
    Canvas canvas(style, true);
    const QStringList& lines = Pick(kCode, variant);
    const int pad = style.pixelSize;
    int width = 0;
    for (const QString& line : lines) {
        width = std::max(width, canvas.Width(line));
    }
    const int rowHeight = canvas.LineHeight() + 2;
    QImage image = canvas.Begin(width + 2 * pad, static_cast<int>(lines.size()) * rowHeight + pad);
    QPainter painter(&image);
    for (int i = 0; i < lines.size(); ++i) {
        canvas.Text(
            painter, pad, pad / 2 + i * rowHeight, lines[i],
            lines[i].trimmed().startsWith("//") ? canvas.palette().faint : canvas.palette().ink);
    }
    painter.end();
    // Indentation is no character of the text.
    QStringList truth;
    for (const QString& line : lines) {
        truth << line.trimmed();
    }
    return {CropKind::Code, style, image, truth};
}

inline ScreenCrop Chat(const CropStyle& style, int variant) {
    Canvas canvas(style);
    const QStringList& texts = Pick(kChats, variant);
    const int pad = style.pixelSize;
    int width = 0;
    for (const QString& text : texts) {
        width = std::max(width, canvas.Width(text));
    }
    width += 4 * pad;
    const int line = canvas.LineHeight();
    const int pairHeight = line + pad / 2 + line + pad + pad;
    QImage image = canvas.Begin(width, static_cast<int>(texts.size() / 2) * pairHeight + pad);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i + 1 < texts.size(); i += 2) {
        const int top = pad / 2 + (i / 2) * pairHeight;
        canvas.Text(painter, pad, top, texts[i], canvas.palette().faint);
        const QRect bubble(pad, top + line + pad / 2, canvas.Width(texts[i + 1]) + 2 * pad,
                           line + pad);
        painter.setPen(Qt::NoPen);
        painter.setBrush(canvas.palette().bubble);
        painter.drawRoundedRect(bubble, 8, 8);
        canvas.Text(painter, 2 * pad, bubble.y() + pad / 2, texts[i + 1], canvas.palette().ink);
    }
    painter.end();
    return {CropKind::Chat, style, image, texts};
}

}  // namespace detail

inline ScreenCrop RenderCrop(CropKind kind, const CropStyle& style, int variant) {
    switch (kind) {
        case CropKind::Menu:
            return detail::Menu(style, variant);
        case CropKind::Buttons:
        case CropKind::Tabs:
            return detail::Row(kind, style, variant);
        case CropKind::Dialog:
            return detail::Dialog(style, variant);
        case CropKind::Table:
            return detail::Table(style, variant);
        case CropKind::Code:
            return detail::Code(style, variant);
        case CropKind::Chat:
            return detail::Chat(style, variant);
    }
    return {};
}

inline constexpr std::array<CropKind, 7> kCropKinds = {
    CropKind::Menu,  CropKind::Buttons, CropKind::Tabs, CropKind::Dialog,
    CropKind::Table, CropKind::Code,    CropKind::Chat};

// The accuracy set: every kind in three faces, light and dark, each at two of the sizes 12 to
// 20 pixels and with changing content, 84 crops in all.
inline std::vector<ScreenCrop> AccuracySet() {
    const std::array<QString, 3> families = {"Noto Sans CJK SC", "WenQuanYi Micro Hei",
                                             "Noto Serif CJK SC"};
    const std::array<int, 6> sizes = {12, 13, 14, 16, 18, 20};
    std::vector<ScreenCrop> crops;
    int variant = 0;
    for (const CropKind kind : kCropKinds) {
        for (const QString& family : families) {
            for (const bool dark : {false, true}) {
                for (int k = 0; k < 2; ++k) {
                    const int size = sizes[static_cast<std::size_t>(variant) % sizes.size()];
                    crops.push_back(RenderCrop(kind, {family, size, dark}, variant));
                    ++variant;
                }
            }
        }
    }
    return crops;
}

}  // namespace quillorn::testing
