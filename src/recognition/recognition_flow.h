#pragma once

#include <vector>

#include "codec/byte_buffer.h"
#include "net/web_error.h"
#include "recognition/recognition_view.h"

namespace quillorn {

class OcrServiceClient;
class Settings;

// How a run ended, for callers that report it themselves (the command-line tool). The view has
// been told the same thing by then.
// The texts are UTF-8, as the view shows them.
struct RecognitionOutcome {
    bool recognized = false;      // the service answered with its list of lines (maybe none)
    std::vector<Utf8Text> lines;  // in the reply's order
    Utf8Text failure;             // what the user was shown when recognized is false
    WebError error;               // why the last request gave no usable reply, if it did not
    Utf8Text notice;              // a side note shown after the result (a token not stored)
};

// The Baidu run: fetches a token when there is none or the renew box is ticked, recognises the
// current image and shows its lines. A token the service rejects is renewed once and the image
// sent again. `settings` holds the access token between runs and stores each new one.
RecognitionOutcome BaiduRecognitionWorker(RecognitionView& view, OcrServiceClient& client,
                                          Settings& settings);

// The PaddleHub run: no key, no token.
RecognitionOutcome PaddleRecognitionWorker(RecognitionView& view, OcrServiceClient& client);

}  // namespace quillorn
