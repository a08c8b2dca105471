#include "recognition/outcome_text.h"

#include <string>

#include "recognition/fixed_texts.h"

namespace quillorn {
namespace {

const char* KindText(WebErrorKind kind) {
    switch (kind) {
        case WebErrorKind::kCouldNotResolve:
            return "找不到服务器（无法解析地址）";
        case WebErrorKind::kCouldNotConnect:
            return "无法连接到服务器";
        case WebErrorKind::kTimeout:
            return "服务器响应超时";
        case WebErrorKind::kTlsVerification:
            return "服务器证书验证失败";
        case WebErrorKind::kTooLarge:
            return "服务器的回复过大";
        case WebErrorKind::kCutShort:
            return "服务器的回复不完整";
        case WebErrorKind::kHttpStatus:
            return "服务器返回了错误";
        case WebErrorKind::kInvalidReply:
            return "服务器的回复无法读取";
        case WebErrorKind::kRedirectRefused:
            return "服务器要求转到其他地址，已拒绝";
        case WebErrorKind::kDeadline:
            return "服务器长时间未完成回复";
        case WebErrorKind::kCancelled:
            return "已取消";
        case WebErrorKind::kNone:
        case WebErrorKind::kOther:
            break;
    }
    return "请求失败";
}

}  // namespace

Utf8Text RecognizedText(const std::vector<Utf8Text>& lines) {
    if (lines.empty()) {
        return Utf8Text(fixed_text::kNoText);
    }
    Utf8Text text;
    for (const Utf8Text& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

Utf8Text RequestFailureReason(const WebError& error) {
    Utf8Text text = KindText(error.kind);
    // The detail is the transfer library's ASCII wording; anything else is no text to show.
    bool ascii = !error.message.empty();
    for (const char c : error.message) {
        ascii =
            ascii && static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
    }
    if (ascii) {
        text += Utf8Text("（") + error.message + Utf8Text("）");
    }
    return text;
}

Utf8Text TokenFailedText(const Utf8Text& serviceDescription, const WebError& error) {
    Utf8Text text = Utf8Text(fixed_text::kTokenFailed);
    if (!serviceDescription.empty()) {
        return text + "\n" + serviceDescription;
    }
    if (!error.failed()) {
        return text + "\n" + Utf8Text(fixed_text::kNoToken);
    }
    return text + "\n" + RequestFailureReason(error);
}

Utf8Text UnreadableReplyText(const WebError& error) {
    return Utf8Text(fixed_text::kRetry) + "\n" + RequestFailureReason(error);
}

Utf8Text ImageTooLargeText(std::size_t encodedBytes, std::size_t limitBytes) {
    const auto megabytes = [](std::size_t bytes) {
        constexpr std::size_t kMebibyte = std::size_t{1024} * 1024;
        const std::size_t tenths = (bytes * 10 + kMebibyte / 2) / kMebibyte;
        return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    };
    return Utf8Text(fixed_text::kRecognitionFailed) + Utf8Text("图片太大，压缩后仍有 ") +
           megabytes(encodedBytes) + Utf8Text(" MB，服务最多接受 ") + megabytes(limitBytes) +
           Utf8Text(" MB，请选择较小的区域");
}

Utf8Text RecognitionFailedText(const Utf8Text& message, const Utf8Text& code) {
    Utf8Text text = Utf8Text(fixed_text::kRecognitionFailed);
    text += message.empty() ? Utf8Text(fixed_text::kNoResult) : message;
    if (!code.empty()) {
        text += Utf8Text(fixed_text::kErrorCodeOpen) + code + Utf8Text(fixed_text::kErrorCodeClose);
    }
    return text;
}

}  // namespace quillorn
