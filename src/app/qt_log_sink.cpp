#include "app/qt_log_sink.h"

#include <QLoggingCategory>
#include <QString>

namespace quillorn {

namespace {

Q_LOGGING_CATEGORY(netCategory, "quillorn.net")
Q_LOGGING_CATEGORY(captureCategory, "quillorn.capture")
Q_LOGGING_CATEGORY(settingsCategory, "quillorn.settings")
Q_LOGGING_CATEGORY(recognitionCategory, "quillorn.recognition")
Q_LOGGING_CATEGORY(desktopCategory, "quillorn.desktop")

const QLoggingCategory& CategoryOf(LogCategory category) {
    switch (category) {
        case LogCategory::kNet:
            return netCategory();
        case LogCategory::kCapture:
            return captureCategory();
        case LogCategory::kSettings:
            return settingsCategory();
        case LogCategory::kDesktop:
            return desktopCategory();
        case LogCategory::kRecognition:
            break;
    }
    return recognitionCategory();
}

class QtLogSink final : public LogSink {
public:
    void Write(LogCategory category, LogLevel level, std::string_view message) override {
        const QLoggingCategory& target = CategoryOf(category);
        const QString text =
            QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
        switch (level) {
            case LogLevel::kDebug:
                qCDebug(target).noquote() << text;
                break;
            case LogLevel::kInfo:
                qCInfo(target).noquote() << text;
                break;
            case LogLevel::kWarning:
                qCWarning(target).noquote() << text;
                break;
            case LogLevel::kError:
                qCCritical(target).noquote() << text;
                break;
        }
    }
};

}  // namespace

std::shared_ptr<LogSink> MakeQtLogSink() {
    return std::make_shared<QtLogSink>();
}

}  // namespace quillorn
