// The offline button: the real engine on a rendered picture, and a missing model folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFont>
#include <QPainter>

#include "recognition_window.h"

namespace quillorn::test {
namespace {

using ::testing::Contains;

// Sets an environment variable for the life of the object, then puts back the old value.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnvironment() {
        if (m_had) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// Dark text on white, as a screen shows it.
QImage RenderedText(const QString& text) {
    QImage image(360, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(32);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect().adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    return image;
}

class LocalRecognitionTest : public RecognitionWindowTest {};

TEST_F(LocalRecognitionTest, RecognisesARenderedLineWithoutNetworkOrKeys) {
    ShowWindow();
    Select(SelectionOf(RenderedText(QStringLiteral("Hello World 2024"))));
    Click(window().localButton());
    EXPECT_EQ(ResultText(), QStringLiteral("开始识别……"));
    EXPECT_TRUE(ButtonsDisabled());
    // The engine loads its models on the first run; under the sanitizers that takes a while.
    ASSERT_TRUE(WaitForIdle(120000));
    const QStringList lines = ResultLines();
    EXPECT_THAT(lines, Contains(QStringLiteral("Hello World 2024"))) << ResultText().toStdString();
    EXPECT_EQ(lines.back(), QString());
}

TEST_F(LocalRecognitionTest, MissingModelsAreNamed) {
    const ScopedEnvironment models(
        "TESSDATA_PREFIX", QByteArray::fromStdString((m_dir.path() / "no-models").string()));
    ShowWindow();
    SelectPattern();
    Run(window().localButton());
    EXPECT_EQ(ResultText(), QStringLiteral("本地识别不可用：未找到中文识别数据（chi_sim）"));
}

}  // namespace
}  // namespace quillorn::test
