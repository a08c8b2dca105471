#pragma once

namespace quillorn::testsupport {

// A loopback port that was free a moment ago: nothing listens there, so a connection is refused.
int ClosedPort();

}  // namespace quillorn::testsupport
