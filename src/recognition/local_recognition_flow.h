#pragma once

#include <string_view>

#include "recognition/recognition_flow.h"

namespace quillorn {

class OfflineRecognizer;

// The offline run on this machine's recogniser: no key, no network. Built only where the offline
// engine is.
RecognitionOutcome LocalRecognitionWorker(RecognitionView& view, OfflineRecognizer& recognizer);

// The run that ends at once because the offline engine could not be loaded; why is for the log.
RecognitionOutcome LocalEngineUnavailable(RecognitionView& view, std::string_view why);

}  // namespace quillorn
