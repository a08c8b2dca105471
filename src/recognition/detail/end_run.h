#pragma once

#include "recognition/recognition_flow.h"

namespace quillorn {

// Ends a run: a side note goes after the result, then the buttons come back.
RecognitionOutcome EndRun(RecognitionView& view, RecognitionOutcome outcome);

}  // namespace quillorn
