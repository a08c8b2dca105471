#include "app/picture_import.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include <span>

#include "app/main_window.h"
#include "capture/load_picture.h"
#include "capture/picture_bitmap.h"
#include "logging/log.h"

namespace quillorn {
namespace {

// Larger files are no screen picture; the decoder would refuse their pixels anyway.
constexpr qint64 kFileLimit = 256LL * 1024 * 1024;

std::shared_ptr<const ByteBuffer> FromImage(const QImage& image) {
    ByteBuffer bitmap = BitmapFromPicture(image);
    if (bitmap.empty()) {
        return nullptr;
    }
    return std::make_shared<const ByteBuffer>(std::move(bitmap));
}

// The one local file a drop or paste carries, if that is all it carries.
std::optional<std::filesystem::path> SingleLocalFile(const QMimeData& data) {
    if (!data.hasUrls() || data.urls().size() != 1 || !data.urls().front().isLocalFile()) {
        return std::nullopt;
    }
    return std::filesystem::path(data.urls().front().toLocalFile().toStdString());
}

bool CarriesPicture(const QMimeData& data) {
    return data.hasImage() || SingleLocalFile(data).has_value();
}

}  // namespace

std::shared_ptr<const ByteBuffer> ImportPictureFile(const std::filesystem::path& file) {
    QFile input(QString::fromStdString(file.string()));
    if (!input.open(QIODevice::ReadOnly) || input.size() > kFileLimit) {
        Log(LogCategory::kDesktop, LogLevel::kWarning,
            "could not read the picture " + file.string());
        return nullptr;
    }
    const QByteArray bytes = input.readAll();
    const auto picture = LoadPicture(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                      static_cast<std::size_t>(bytes.size())));
    if (!picture || picture->kind != Picture::Kind::Bitmap) {
        Log(LogCategory::kDesktop, LogLevel::kWarning, "no picture in " + file.string());
        return nullptr;
    }
    return FromImage(picture->bitmap);
}

std::shared_ptr<const ByteBuffer> ImportPictureData(const QMimeData& data) {
    if (data.hasImage()) {
        return FromImage(qvariant_cast<QImage>(data.imageData()));
    }
    if (const auto file = SingleLocalFile(data)) {
        return ImportPictureFile(*file);
    }
    return nullptr;
}

PictureImport::PictureImport(MainWindow& window) : QObject(&window), m_window(window) {
    // Drops reach the innermost widget under the pointer that accepts drops, or failing that its
    // nearest ancestor that does: the window itself takes those the labels and buttons refuse.
    m_window.setAcceptDrops(true);
    qApp->installEventFilter(this);
}

PictureImport::~PictureImport() {
    qApp->removeEventFilter(this);
}

bool PictureImport::IsInWindow(QObject* watched) const {
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget != nullptr && (widget == &m_window || m_window.isAncestorOf(widget));
}

void PictureImport::Take(std::shared_ptr<const ByteBuffer> image) {
    m_window.OnSelectionCompleted(std::move(image));
}

bool PictureImport::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!key->matches(QKeySequence::Paste) || !IsInWindow(watched)) {
                return false;
            }
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            // Text on the clipboard is pasted into the focused widget as before.
            if (data == nullptr || data->hasText() || !data->hasImage()) {
                return false;
            }
            if (auto image = ImportPictureData(*data)) {
                Take(std::move(image));
            }
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!IsInWindow(watched) || drag->mimeData() == nullptr ||
                !CarriesPicture(*drag->mimeData())) {
                return false;
            }
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!IsInWindow(watched) || drop->mimeData() == nullptr ||
                !CarriesPicture(*drop->mimeData())) {
                return false;
            }
            drop->acceptProposedAction();
            if (auto image = ImportPictureData(*drop->mimeData())) {
                Take(std::move(image));
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace quillorn
