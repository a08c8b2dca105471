#include "capture/detail/xcb_shm_capture.h"

#include "capture/detail/desktop_pixels.h"
#include "capture/detail/snapshot_bitmap.h"
#include "capture/detail/window_session.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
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

// The screen travels in horizontal strips through two small segments kept for the life of the
// back end. A fresh segment per capture costs a page fault per page on both sides, about twice the
// transfer itself for a 4K screen; a whole-screen segment kept for good would hold another screen's
// worth of memory. With two, the server fills one strip while the previous one is copied out.
constexpr std::size_t kStripBytes = std::size_t{4} << 20;

class XcbShmCapture final : public ScreenCapture {
public:
    XcbShmCapture(xcb_connection_t* connection, xcb_window_t root, int rootWidth, int rootHeight)
        : m_connection(connection),
          m_root(root),
          m_rootWidth(rootWidth),
          m_rootHeight(rootHeight) {}
    ~XcbShmCapture() override {
        ReleaseSegments();
        xcb_disconnect(m_connection);
    }
    XcbShmCapture(const XcbShmCapture&) = delete;
    XcbShmCapture& operator=(const XcbShmCapture&) = delete;

    std::string_view name() const override { return "MIT-SHM"; }
    ByteBuffer CaptureScreen() override;
    void CaptureScreenInto(ByteBuffer& snapshot) override;

private:
    struct Segment {
        const std::uint8_t* memory = nullptr;
        xcb_shm_seg_t id = 0;
    };

    QRect DesktopArea() const;
    bool EnsureSegments(std::size_t size);
    bool AttachSegment(Segment& segment, std::size_t size);
    void ReleaseSegments();
    bool CopyStrips(const QRect& area, std::uint8_t* rows);

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    int m_rootWidth;
    int m_rootHeight;
    std::array<Segment, 2> m_segments;
    std::size_t m_segmentSize = 0;
};

QRect XcbShmCapture::DesktopArea() const {
    // The root window spans every screen, and may be larger than their bounding box.
    const QRect root(0, 0, m_rootWidth, m_rootHeight);
    const QRect desktop = DesktopDevicePixels();
    return desktop.isEmpty() ? root : desktop.intersected(root);
}

bool XcbShmCapture::AttachSegment(Segment& segment, std::size_t size) {
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) {
        return false;
    }
    void* memory = shmat(id, nullptr, SHM_RDONLY);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    const xcb_shm_seg_t xid = xcb_generate_id(m_connection);
    // Not read-only: the server writes the pixels into the segment.
    xcb_generic_error_t* error = xcb_request_check(
        m_connection, xcb_shm_attach_checked(m_connection, xid, static_cast<std::uint32_t>(id), 0));
    // Both sides are attached once the server has answered, so the segment can be marked removed
    // now: the system frees it when both let go, even if this process dies without a detach.
    shmctl(id, IPC_RMID, nullptr);
    if (error != nullptr) {
        // A server on another machine cannot attach our memory.
        std::free(error);
        shmdt(memory);
        return false;
    }
    segment.memory = static_cast<const std::uint8_t*>(memory);
    segment.id = xid;
    return true;
}

bool XcbShmCapture::EnsureSegments(std::size_t size) {
    if (m_segmentSize >= size) {
        return true;
    }
    ReleaseSegments();
    for (Segment& segment : m_segments) {
        if (!AttachSegment(segment, size)) {
            ReleaseSegments();
            return false;
        }
    }
    m_segmentSize = size;
    return true;
}

void XcbShmCapture::ReleaseSegments() {
    for (Segment& segment : m_segments) {
        if (segment.memory != nullptr) {
            xcb_shm_detach(m_connection, segment.id);
            shmdt(segment.memory);
            segment.memory = nullptr;
        }
    }
    xcb_flush(m_connection);
    m_segmentSize = 0;
}

bool XcbShmCapture::CopyStrips(const QRect& area, std::uint8_t* rows) {
    const std::size_t stride = static_cast<std::size_t>(area.width()) * 4;
    const int height = area.height();
    const int stripRows = static_cast<int>(
        std::clamp<std::size_t>(kStripBytes / stride, 1, static_cast<std::size_t>(height)));
    const int strips = (height + stripRows - 1) / stripRows;
    const auto request = [&](int strip) {
        const int top = strip * stripRows;
        return xcb_shm_get_image(
            m_connection, m_root, static_cast<std::int16_t>(area.x()),
            static_cast<std::int16_t>(area.y() + top), static_cast<std::uint16_t>(area.width()),
            static_cast<std::uint16_t>(std::min(stripRows, height - top)), ~0U,
            XCB_IMAGE_FORMAT_Z_PIXMAP, m_segments[static_cast<std::size_t>(strip % 2)].id, 0);
    };
    std::array<xcb_shm_get_image_cookie_t, 2> pending{};
    pending[0] = request(0);
    if (strips > 1) {
        pending[1] = request(1);
    }
    for (int strip = 0; strip < strips; ++strip) {
        const auto slot = static_cast<std::size_t>(strip % 2);
        const int top = strip * stripRows;
        const int count = std::min(stripRows, height - top);
        ReplyPtr<xcb_shm_get_image_reply_t> reply(
            xcb_shm_get_image_reply(m_connection, pending[slot], nullptr));
        // The reply's size counts bytes; anything shorter would leave rows of an older strip.
        if (reply == nullptr || reply->size < stride * static_cast<std::size_t>(count)) {
            if (strip + 1 < strips) {
                xcb_discard_reply(m_connection, pending[1 - slot].sequence);
            }
            return false;
        }
        const std::uint8_t* from = m_segments[slot].memory;
        for (int row = 0; row < count; ++row) {
            // Screen row top + row is row height - 1 - (top + row) of the bottom-up bitmap.
            std::memcpy(rows + stride * static_cast<std::size_t>(height - 1 - top - row),
                        from + stride * static_cast<std::size_t>(row), stride);
        }
        if (strip + 2 < strips) {
            pending[slot] = request(strip + 2);
        }
    }
    return true;
}

ByteBuffer XcbShmCapture::CaptureScreen() {
    ByteBuffer snapshot;
    CaptureScreenInto(snapshot);
    return snapshot;
}

void XcbShmCapture::CaptureScreenInto(ByteBuffer& snapshot) {
    const QRect area = DesktopArea();
    if (area.isEmpty() || xcb_connection_has_error(m_connection) != 0) {
        snapshot.clear();
        return;
    }
    const std::size_t stride = static_cast<std::size_t>(area.width()) * 4;
    const std::size_t size = stride * static_cast<std::size_t>(area.height());
    if (!EnsureSegments(std::min(size, std::max(stride, kStripBytes / stride * stride)))) {
        snapshot.clear();
        return;
    }
    // The same size as the last snapshot keeps the buffer as it is: no zero fill, no fresh pages.
    snapshot.resize(kSnapshotHeaderSize + size);
    WriteSnapshotHeader(snapshot.data(), area.width(), area.height());
    // No other client draws between the strips, so they make one picture of one moment.
    xcb_grab_server(m_connection);
    const bool complete = CopyStrips(area, snapshot.data() + kSnapshotHeaderSize);
    xcb_ungrab_server(m_connection);
    xcb_flush(m_connection);
    if (!complete) {
        snapshot.clear();
    }
}

}  // namespace

std::unique_ptr<ScreenCapture> MakeXcbShmCapture(std::string* refusal) {
    const auto refuse = [refusal](const char* reason) {
        if (refusal != nullptr) {
            *refusal = reason;
        }
        return nullptr;
    };
    if (IsWaylandSession()) {
        return refuse("Wayland 会话中的 X 服务器只给出黑屏");
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return refuse("无法连接 X 服务器");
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
    const char* reason = nullptr;
    if (screen == nullptr) {
        reason = "X 服务器没有所需的屏幕";
    } else if (version == nullptr) {
        reason = "X 服务器不支持共享内存扩展 MIT-SHM";
    } else if (!HasBgrxPixels(setup, screen)) {
        reason = "X 服务器的像素格式不是 32 位 BGRX";
    }
    if (reason != nullptr) {
        xcb_disconnect(connection);
        return refuse(reason);
    }
    return std::make_unique<XcbShmCapture>(connection, screen->root, screen->width_in_pixels,
                                           screen->height_in_pixels);
}

}  // namespace quillorn
