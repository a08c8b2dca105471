#pragma once

#include <QObject>

#include <filesystem>
#include <memory>

#include "codec/byte_buffer.h"

class QImage;
class QMimeData;

namespace quillorn {

class MainWindow;

// The picture of a file in the form of a capture's selection; null when the file cannot be read
// or holds no bitmap picture.
std::shared_ptr<const ByteBuffer> ImportPictureFile(const std::filesystem::path& file);
// The same for a picture given as data (the clipboard, a drop); null when it holds none.
std::shared_ptr<const ByteBuffer> ImportPictureData(const QMimeData& data);

// Pictures that come to the main window from elsewhere: Ctrl+V with a picture on the clipboard
// and a picture file or picture dropped anywhere on the window become the current image, as if
// they had been framed on the screen. Text pastes and drops go to the widgets as before.
class PictureImport : public QObject {
    Q_OBJECT
public:
    explicit PictureImport(MainWindow& window);
    ~PictureImport() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsInWindow(QObject* watched) const;
    void Take(std::shared_ptr<const ByteBuffer> image);

    MainWindow& m_window;
};

}  // namespace quillorn
