#include "app/picture_import.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <QUrl>

#include <memory>

#include "app/app_state.h"
#include "app/main_window.h"
#include "capture/bitmap_crop.h"
#include "capture/load_picture.h"

#include "window_under_test.h"

namespace quillorn {
namespace {

class PictureImportTest : public test::WindowUnderTest {
protected:
    void SetUp() override {
        MakeWindow();
        m_import = new PictureImport(*m_window);
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));

        // Half transparent: a picture from a file may have an alpha channel, a screen never.
        m_picture = QImage(37, 21, QImage::Format_ARGB32);
        m_picture.fill(Qt::transparent);
        QPainter painter(&m_picture);
        painter.fillRect(0, 0, 20, 21, QColor(200, 30, 40));
        painter.end();
        m_file = m_dir.path() / "picture.png";
        ASSERT_TRUE(m_picture.save(QString::fromStdString(m_file.string()), "PNG"));
        m_fromFile = ImportPictureFile(m_file);
        ASSERT_NE(m_fromFile, nullptr);
    }

    void TearDown() override { QGuiApplication::clipboard()->clear(); }

    const ByteBuffer& current() const { return *m_state->currentImage(); }

    void Drop(QWidget* target, QMimeData* data) {
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        EXPECT_TRUE(drop.isAccepted());
    }

    PictureImport* m_import = nullptr;
    QImage m_picture;
    std::filesystem::path m_file;
    std::shared_ptr<const ByteBuffer> m_fromFile;
};

TEST_F(PictureImportTest, FileBecomesABitmapOfTheCapturesForm) {
    // Cutting the whole picture out of it, as a selection would, gives the same bytes back.
    EXPECT_EQ(CropBitmap(*m_fromFile, 0, 0, 37, 21), *m_fromFile);
    const auto decoded = LoadPicture(*m_fromFile);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->bitmap.size(), QSize(37, 21));
    EXPECT_EQ(decoded->bitmap.pixelColor(5, 5), QColor(200, 30, 40));
    EXPECT_EQ(decoded->bitmap.pixelColor(30, 5), QColor(Qt::white)) << "transparent laid on white";

    for (const char* bytes : {"", "not a picture"}) {
        const auto junk = m_dir.path() / "junk.png";
        std::FILE* out = std::fopen(junk.c_str(), "wb");
        std::fputs(bytes, out);
        std::fclose(out);
        EXPECT_EQ(ImportPictureFile(junk), nullptr);
    }
    EXPECT_EQ(ImportPictureFile(m_dir.path() / "missing.png"), nullptr);
}

TEST_F(PictureImportTest, PastedPictureIsTheSameAsTheFile) {
    QGuiApplication::clipboard()->setImage(m_picture);
    m_window->resultBox()->setFocus();
    QTest::keyClick(m_window->resultBox(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(current(), *m_fromFile);
    EXPECT_FALSE(m_window->pictureBox()->pixmap().isNull());
    EXPECT_EQ(m_window->resultBox()->toPlainText(), QString()) << "nothing pasted as text";
}

TEST_F(PictureImportTest, TextOnTheClipboardIsPastedAsBefore) {
    QGuiApplication::clipboard()->setText(QStringLiteral("abc-key"));
    m_window->apiKeyEdit()->setFocus();
    QTest::keyClick(m_window->apiKeyEdit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(m_window->apiKeyEdit()->text(), QStringLiteral("abc-key"));
    EXPECT_TRUE(current().empty());
}

TEST_F(PictureImportTest, DroppedFileOrPictureIsTheSameAsTheFile) {
    struct Case {
        const char* name;
        QWidget* target;
        bool asFile;
    };
    const Case cases[] = {{"file on the picture box", m_window->pictureBox(), true},
                          {"file on the result box", m_window->resultBox(), true},
                          {"picture on the window", m_window.get(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_state->setCurrentImage(nullptr);
        auto* data = new QMimeData;
        if (c.asFile) {
            data->setUrls({QUrl::fromLocalFile(QString::fromStdString(m_file.string()))});
        } else {
            data->setImageData(m_picture);
        }
        Drop(c.target, data);
        delete data;
        EXPECT_EQ(current(), *m_fromFile);
    }
    EXPECT_EQ(m_window->resultBox()->toPlainText(), QString()) << "no file name dropped as text";
}

TEST_F(PictureImportTest, DropsWithoutAPictureAreLeftToTheWidgets) {
    QMimeData text;
    text.setText(QStringLiteral("words"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QApplication::sendEvent(m_window->pictureBox(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_TRUE(current().empty());
}

}  // namespace
}  // namespace quillorn
