#pragma once

#include <vector>

#include "codec/byte_buffer.h"
#include "net/web_error.h"

namespace quillorn {

// Every text a run leaves in the result box is made here, so that the wording stays in one place.
// The texts are code page 936, like everything that crosses to the widgets.

// The recognised lines, each followed by CR LF; "未识别到文字" when there are none, so that an
// empty box never leaves the user guessing.
AnsiText RecognizedText(const std::vector<AnsiText>& lines);

// Why a request gave no usable reply, in the user's words, with the transfer library's detail in
// brackets: "无法连接到服务器（...）".
AnsiText RequestFailureReason(const WebError& error);

// The token request gave no token: "获取AccessToken失败", then on its own line the service's
// description when it gave one, else the reason of the failed request.
AnsiText TokenFailedText(const AnsiText& serviceDescription, const WebError& error);

// A recognition request without a readable reply: "失败，请重试。", then the reason on its own
// line.
AnsiText UnreadableReplyText(const WebError& error);

// The picture is larger than the service takes, even as PNG: how large it was and the limit.
AnsiText ImageTooLargeText(std::size_t encodedBytes, std::size_t limitBytes);

// The service answered without lines: "识别失败：" with its message (or that it gave no result)
// and its error code.
AnsiText RecognitionFailedText(const AnsiText& message, const AnsiText& code);

}  // namespace quillorn
