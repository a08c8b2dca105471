#include "recognition/detail/end_run.h"

namespace quillorn {

RecognitionOutcome EndRun(RecognitionView& view, RecognitionOutcome outcome) {
    if (!outcome.notice.empty()) {
        view.ShowNotice(outcome.notice);
    }
    view.EnableRecognitionButtons();
    return outcome;
}

}  // namespace quillorn
