#include "x_selection.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace quillorn::e2e {
namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const std::string& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, name.size(), name.c_str()), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

}  // namespace

std::optional<std::string> ReadSelection(const std::string& display, const std::string& selection,
                                         std::chrono::milliseconds timeout) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> guard(connection,
                                                                               xcb_disconnect);
    if (xcb_connection_has_error(connection) != 0) {
        return std::nullopt;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    const xcb_atom_t property = Atom(connection, "QUILLORN_E2E_SELECTION");
    xcb_convert_selection(connection, window, Atom(connection, selection),
                          Atom(connection, "UTF8_STRING"), property, XCB_CURRENT_TIME);
    xcb_flush(connection);

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection);
        if (event == nullptr) {
            pollfd entry{xcb_get_file_descriptor(connection), POLLIN, 0};
            ::poll(&entry, 1, 50);
            continue;
        }
        const bool notify = (event->response_type & 0x7F) == XCB_SELECTION_NOTIFY;
        const xcb_atom_t answered =
            notify ? reinterpret_cast<xcb_selection_notify_event_t*>(event)->property
                   : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(event);
        if (!notify) {
            continue;
        }
        if (answered == XCB_ATOM_NONE) {
            return std::nullopt;
        }
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 1, window, property,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
                                   nullptr);
        if (reply == nullptr) {
            return std::nullopt;
        }
        std::string text(static_cast<const char*>(xcb_get_property_value(reply)),
                         static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
        return text;
    }
    return std::nullopt;
}

}  // namespace quillorn::e2e
