#include "desktop.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

namespace quillorn::e2e {
namespace {

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

}  // namespace

Desktop::Desktop(std::string display, std::filesystem::path scratchDir)
    : m_display(std::move(display)), m_scratchDir(std::move(scratchDir)) {}

CommandResult Desktop::Xdotool(std::vector<std::string> args) const {
    args.insert(args.begin(), "xdotool");
    return RunCommand(args, {{"DISPLAY", m_display}});
}

std::vector<VisibleWindow> Desktop::ProgramWindows(const std::string& windowClass) const {
    std::vector<VisibleWindow> windows;
    const CommandResult found = Xdotool({"search", "--onlyvisible", "--class", windowClass});
    std::istringstream ids(found.output);
    std::string id;
    while (ids >> id) {
        const CommandResult shell = Xdotool({"getwindowgeometry", "--shell", id});
        std::istringstream lines(shell.output);
        std::string line;
        int values[4] = {0, 0, 0, 0};
        const char* names[4] = {"X=", "Y=", "WIDTH=", "HEIGHT="};
        while (std::getline(lines, line)) {
            for (int i = 0; i < 4; ++i) {
                if (line.rfind(names[i], 0) == 0) {
                    values[i] = std::atoi(line.c_str() + std::strlen(names[i]));
                }
            }
        }
        if (shell.exitCode == 0) {
            windows.push_back({id, QRect(values[0], values[1], values[2], values[3])});
        }
    }
    return windows;
}

bool Desktop::MouseMove(QPoint rootPosition) const {
    // --sync waits for the pointer to move, which it never does when it is there already.
    const CommandResult where = Xdotool({"getmouselocation", "--shell"});
    const std::string here =
        "X=" + std::to_string(rootPosition.x()) + "\nY=" + std::to_string(rootPosition.y()) + "\n";
    if (where.exitCode == 0 && where.output.rfind(here, 0) == 0) {
        return true;
    }
    return Xdotool({"mousemove", "--sync", std::to_string(rootPosition.x()),
                    std::to_string(rootPosition.y())})
               .exitCode == 0;
}

bool Desktop::MouseDown(int button) const {
    return Xdotool({"mousedown", std::to_string(button)}).exitCode == 0;
}

bool Desktop::MouseUp(int button) const {
    return Xdotool({"mouseup", std::to_string(button)}).exitCode == 0;
}

bool Desktop::Click(QPoint rootPosition, int button) const {
    return MouseMove(rootPosition) && MouseDown(button) && MouseUp(button);
}

bool Desktop::Drag(QPoint from, QPoint to) const {
    if (!MouseMove(from) || !MouseDown(1)) {
        return false;
    }
    constexpr int kSteps = 8;
    for (int step = 1; step <= kSteps; ++step) {
        if (!MouseMove(from + (to - from) * step / kSteps)) {
            MouseUp(1);
            return false;
        }
    }
    return MouseUp(1);
}

bool Desktop::RequestClose(const std::string& windowId) const {
    xcb_connection_t* connection = xcb_connect(m_display.c_str(), nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(std::strtoul(windowId.c_str(), nullptr, 10));
    event.type = InternAtom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = InternAtom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    // A round trip before hanging up: an X server that sees the hang-up before it has read the
    // last requests closes the connection without carrying them out, and the close request is
    // then never delivered, however long the program waits for it.
    xcb_get_input_focus_reply_t* synced =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const bool sent = synced != nullptr;
    std::free(synced);
    xcb_disconnect(connection);
    return sent;
}

QImage Desktop::GrabScreen() const {
    const std::filesystem::path file = m_scratchDir / "screen.png";
    std::filesystem::remove(file);
    const CommandResult grabbed = RunCommand(
        {"import", "-silent", "-window", "root", "png:" + file.string()}, {{"DISPLAY", m_display}});
    if (grabbed.exitCode != 0) {
        return QImage();
    }
    return QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
}

bool Desktop::SetRootPicture(const QImage& picture) const {
    const std::filesystem::path file = m_scratchDir / "root.png";
    if (!picture.save(QString::fromStdString(file.string()), "PNG")) {
        return false;
    }
    // display sets the background and leaves; its exit status says nothing useful, the screen does.
    RunCommand({"display", "-window", "root", file.string()}, {{"DISPLAY", m_display}});
    const QImage screen = GrabScreen();
    return !screen.isNull() && screen.pixel(0, 0) == picture.pixel(0, 0) &&
           screen.pixel(screen.width() - 1, screen.height() - 1) ==
               picture.pixel(picture.width() - 1, picture.height() - 1);
}

}  // namespace quillorn::e2e
