#include "net/web_error.h"

namespace quillorn {

std::string_view WebErrorKindName(WebErrorKind kind) {
    switch (kind) {
        case WebErrorKind::kNone:
            return "no error";
        case WebErrorKind::kCouldNotResolve:
            return "could not resolve host";
        case WebErrorKind::kCouldNotConnect:
            return "could not connect";
        case WebErrorKind::kTimeout:
            return "timed out";
        case WebErrorKind::kTlsVerification:
            return "TLS verification failed";
        case WebErrorKind::kTooLarge:
            return "reply too large";
        case WebErrorKind::kCutShort:
            return "reply cut short";
        case WebErrorKind::kHttpStatus:
            return "HTTP error status";
        case WebErrorKind::kInvalidReply:
            return "invalid reply";
        case WebErrorKind::kRedirectRefused:
            return "redirect refused";
        case WebErrorKind::kDeadline:
            return "took too long";
        case WebErrorKind::kCancelled:
            return "cancelled";
        case WebErrorKind::kOther:
            break;
    }
    return "request failed";
}

std::string DescribeWebError(const WebError& error) {
    std::string text(WebErrorKindName(error.kind));
    if (!error.message.empty()) {
        text += ": ";
        text += error.message;
    }
    return text;
}

}  // namespace quillorn
