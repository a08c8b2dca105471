#pragma once

// A frameless window covering the primary screen with a known pattern, so that a screen snapshot
// has pixels a test can predict. Each device pixel (x, y) has its own colour.
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace quillorn::test {

inline QColor PatternColour(int x, int y) {
    return QColor(x & 0xFF, y & 0xFF, ((x >> 8) & 0x0F) | ((y >> 8) << 4));
}

class ScreenPattern : public QWidget {
public:
    ScreenPattern() : QWidget(nullptr, Qt::FramelessWindowHint) {
        QScreen* screen = QGuiApplication::primaryScreen();
        const qreal ratio = screen->devicePixelRatio();
        m_pattern = QImage(screen->geometry().size() * ratio, QImage::Format_RGB32);
        for (int y = 0; y < m_pattern.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(m_pattern.scanLine(y));
            for (int x = 0; x < m_pattern.width(); ++x) {
                row[x] = PatternColour(x, y).rgb();
            }
        }
        m_pattern.setDevicePixelRatio(ratio);
        setGeometry(screen->geometry());
        show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(this));
        // Let the first paint reach the backing store the snapshot is read from.
        QTest::qWait(20);
    }

    const QImage& pattern() const { return m_pattern; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, m_pattern);
    }

private:
    QImage m_pattern;
};

}  // namespace quillorn::test
