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
        case WebErrorKind::kNone:
        case WebErrorKind::kOther:
            break;
    }
    return "请求失败";
}

}  // namespace

AnsiText RecognizedText(const std::vector<AnsiText>& lines) {
    if (lines.empty()) {
        return Ansi(fixed_text::kNoText);
    }
    AnsiText text;
    for (const AnsiText& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

AnsiText RequestFailureReason(const WebError& error) {
    AnsiText text = Ansi(KindText(error.kind));
    // The detail is the transfer library's ASCII wording; bytes beyond ASCII would not be
    // code page 936.
    bool ascii = !error.message.empty();
    for (const char c : error.message) {
        ascii =
            ascii && static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
    }
    if (ascii) {
        text += Ansi("（") + error.message + Ansi("）");
    }
    return text;
}

AnsiText TokenFailedText(const AnsiText& serviceDescription, const WebError& error) {
    AnsiText text = Ansi(fixed_text::kTokenFailed);
    if (!serviceDescription.empty()) {
        return text + "\n" + serviceDescription;
    }
    if (!error.failed()) {
        return text + "\n" + Ansi(fixed_text::kNoToken);
    }
    return text + "\n" + RequestFailureReason(error);
}

AnsiText UnreadableReplyText(const WebError& error) {
    return Ansi(fixed_text::kRetry) + "\n" + RequestFailureReason(error);
}

AnsiText ImageTooLargeText(std::size_t encodedBytes, std::size_t limitBytes) {
    const auto megabytes = [](std::size_t bytes) {
        constexpr std::size_t kMebibyte = std::size_t{1024} * 1024;
        const std::size_t tenths = (bytes * 10 + kMebibyte / 2) / kMebibyte;
        return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    };
    return Ansi(fixed_text::kRecognitionFailed) + Ansi("图片太大，压缩后仍有 ") +
           megabytes(encodedBytes) + Ansi(" MB，服务最多接受 ") + megabytes(limitBytes) +
           Ansi(" MB，请选择较小的区域");
}

AnsiText RecognitionFailedText(const AnsiText& message, const AnsiText& code) {
    AnsiText text = Ansi(fixed_text::kRecognitionFailed);
    text += message.empty() ? Ansi(fixed_text::kNoResult) : message;
    if (!code.empty()) {
        text += Ansi(fixed_text::kErrorCodeOpen) + code + Ansi(fixed_text::kErrorCodeClose);
    }
    return text;
}

}  // namespace quillorn
