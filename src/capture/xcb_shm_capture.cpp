#include "capture/xcb_shm_capture.h"

#include "capture/snapshot_bitmap.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtMath>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace quillorn {

namespace {

template <typename Reply>
struct FreeReply {
    void operator()(Reply* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

// The rows can be copied as they are only when a pixel is 4 bytes of blue, green, red and pad.
bool HasBgrxPixels(const xcb_setup_t* setup, const xcb_screen_t* screen) {
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST ||
        (screen->root_depth != 24 && screen->root_depth != 32)) {
        return false;
    }
    bool fourBytes = false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem != 0;
         xcb_format_next(&formats)) {
        if (formats.data->depth == screen->root_depth) {
            fourBytes = formats.data->bits_per_pixel == 32;
        }
    }
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem != 0;
         xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem != 0;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == screen->root_visual) {
                return fourBytes && visuals.data->red_mask == 0xFF0000 &&
                       visuals.data->green_mask == 0xFF00 && visuals.data->blue_mask == 0xFF;
            }
        }
    }
    return false;
}

class XcbShmCapture final : public ScreenCapture {
public:
    XcbShmCapture(xcb_connection_t* connection, xcb_window_t root, int rootWidth, int rootHeight)
        : m_connection(connection),
          m_root(root),
          m_rootWidth(rootWidth),
          m_rootHeight(rootHeight) {}
    ~XcbShmCapture() override { xcb_disconnect(m_connection); }
    XcbShmCapture(const XcbShmCapture&) = delete;
    XcbShmCapture& operator=(const XcbShmCapture&) = delete;

    ByteBuffer CaptureScreen() override;

private:
    QRect PrimaryScreenArea() const;

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    int m_rootWidth;
    int m_rootHeight;
};

QRect XcbShmCapture::PrimaryScreenArea() const {
    const QRect root(0, 0, m_rootWidth, m_rootHeight);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return root;
    }
    // The root window spans every monitor; the primary one is its geometry in device pixels.
    const qreal ratio = screen->devicePixelRatio();
    const QRect logical = screen->geometry();
    return QRect(qRound(logical.x() * ratio), qRound(logical.y() * ratio),
                 qRound(logical.width() * ratio), qRound(logical.height() * ratio))
        .intersected(root);
}

ByteBuffer XcbShmCapture::CaptureScreen() {
    const QRect area = PrimaryScreenArea();
    if (area.isEmpty()) {
        return {};
    }
    const std::size_t stride = static_cast<std::size_t>(area.width()) * 4;
    const std::size_t size = stride * static_cast<std::size_t>(area.height());
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) {
        return {};
    }
    void* memory = shmat(id, nullptr, SHM_RDONLY);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return {};
    }
    const xcb_shm_seg_t segment = xcb_generate_id(m_connection);
    // Not read-only: the server writes the pixels into the segment.
    xcb_shm_attach(m_connection, segment, static_cast<std::uint32_t>(id), 0);
    ReplyPtr<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        m_connection,
        xcb_shm_get_image(
            m_connection, m_root, static_cast<std::int16_t>(area.x()),
            static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(area.width()),
            static_cast<std::uint16_t>(area.height()), ~0U, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
        nullptr));
    xcb_shm_detach(m_connection, segment);
    xcb_flush(m_connection);
    // The server holds its own attachment until the detach is processed; marking the segment
    // removed now frees it once both sides have let go.
    shmctl(id, IPC_RMID, nullptr);

    ByteBuffer bmp;
    if (reply != nullptr && reply->size * 4ULL >= size) {
        bmp.resize(kSnapshotHeaderSize + size);
        WriteSnapshotHeader(bmp.data(), area.width(), area.height());
        const auto* rows = static_cast<const std::uint8_t*>(memory);
        std::uint8_t* out = bmp.data() + kSnapshotHeaderSize;
        const auto height = static_cast<std::size_t>(area.height());
        for (std::size_t y = 0; y < height; ++y) {
            std::memcpy(out + stride * y, rows + stride * (height - 1 - y), stride);
        }
    }
    shmdt(memory);
    return bmp;
}

}  // namespace

std::unique_ptr<ScreenCapture> MakeXcbShmCapture() {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_t* screen = nullptr;
    auto screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; screens.rem != 0; ++i, xcb_screen_next(&screens)) {
        if (i == screenNumber) {
            screen = screens.data;
        }
    }
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
    ReplyPtr<xcb_shm_query_version_reply_t> version;
    if (shm != nullptr && shm->present != 0) {
        version.reset(
            xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr));
    }
    if (screen == nullptr || version == nullptr || !HasBgrxPixels(setup, screen)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::make_unique<XcbShmCapture>(connection, screen->root, screen->width_in_pixels,
                                           screen->height_in_pixels);
}

}  // namespace quillorn
