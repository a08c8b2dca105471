#pragma once

#include "recognition/recognition_flow.h"

namespace quillorn {

class LocalRecognizer;

// The offline run on this machine's recogniser: no key, no network. Built only where the offline
// engine is.
RecognitionOutcome LocalRecognitionWorker(RecognitionView& view, LocalRecognizer& recognizer);

}  // namespace quillorn
