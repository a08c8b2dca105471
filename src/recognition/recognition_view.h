#pragma once

#include <memory>

#include "codec/byte_buffer.h"

namespace quillorn {

// What a recognition run reads from and shows to the user. In the window every call is carried
// out on the GUI thread while the worker waits for it; the command-line tool answers directly.
// The keys come in as code page 936, the form in which they are stored and sent; everything shown
// goes out as UTF-8, so recognised text in any script reaches the screen whole.
class RecognitionView {
public:
    virtual ~RecognitionView() = default;

    virtual AnsiText ReadSecretKey() = 0;
    virtual AnsiText ReadApiKey() = 0;
    virtual bool IsRenewTokenChecked() = 0;
    // The image that is current at this moment; the run keeps its own reference.
    virtual std::shared_ptr<const ByteBuffer> TakeCurrentImage() = 0;
    // Replaces the whole result text in one step.
    virtual void SetResultText(const Utf8Text& text) = 0;
    // Enables the recognition buttons again, the run is over.
    virtual void EnableRecognitionButtons() = 0;
    // A message box titled "信息" with one OK button; returns when the user has closed it.
    virtual void ShowMessage(const Utf8Text& text) = 0;
    // A side note that is not part of the result (a token that could not be stored); shown after
    // the result without replacing it.
    virtual void ShowNotice(const Utf8Text& text) = 0;
};

}  // namespace quillorn
