#pragma once

#include "capture/screen_capture.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace quillorn {

// A back end the chooser may take. `make` gives the back end, or null with the reason it cannot
// serve this session written to `refusal`.
struct CaptureCandidate {
    std::string_view name;
    std::unique_ptr<ScreenCapture> (*make)(std::string* refusal);
};

// The first candidate that can serve, in order of preference; the choice and every refusal before
// it are logged. When none can, the null back end with the first refusal's reason, which belongs
// to the back end the session wants most.
std::unique_ptr<ScreenCapture> ChooseScreenCapture(std::span<const CaptureCandidate> candidates);

}  // namespace quillorn
