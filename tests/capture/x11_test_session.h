#pragma once

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include "support/xvfb_display.h"

namespace quillorn::testsupport {

// Paints the widget now and waits until the X server has drawn it: a request answered on the
// toolkit's connection means the server has done everything sent before it, and the capture back
// ends read through connections of their own.
inline void DrawOnServerNow(QWidget& widget) {
    widget.repaint();
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    std::free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()),
                                        nullptr));
}

// The rest of a capture test's main once its X server is up: the session is an X11 one whatever
// the caller's was (each test decides which kind of session it is), and the tests run in an
// application on that server.
inline int RunTestsInX11Session(int argc, char** argv, const XvfbDisplay& xvfb) {
    if (!xvfb.ok()) {
        std::fprintf(stderr, "could not start Xvfb\n");
        return 1;
    }
    setenv("DISPLAY", xvfb.name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("XDG_SESSION_TYPE");
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    const QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace quillorn::testsupport
