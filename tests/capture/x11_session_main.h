#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "support/xvfb_display.h"

namespace quillorn::testsupport {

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
