#pragma once

#include <string>
#include <string_view>

namespace quillorn {

// Why a request gave no usable reply. The kinds are what a user can act on; the message is the
// transfer library's own wording, for the log and for a user who wants the detail.
enum class WebErrorKind {
    kNone,
    kCouldNotResolve,
    kCouldNotConnect,
    kTimeout,
    kTlsVerification,
    kTooLarge,
    kCutShort,
    kHttpStatus,
    kInvalidReply,
    kRedirectRefused,  // a redirect to another scheme, host or port, or too many of them
    kDeadline,         // the whole request took longer than its overall limit
    kCancelled,        // the caller stopped waiting
    kOther,
};

struct WebError {
    WebErrorKind kind = WebErrorKind::kNone;
    std::string message;

    bool failed() const { return kind != WebErrorKind::kNone; }
};

// A short English name of the kind ("could not connect"), for logs and the command line.
std::string_view WebErrorKindName(WebErrorKind kind);

// "could not connect: <message>", or the name alone when there is no message.
std::string DescribeWebError(const WebError& error);

}  // namespace quillorn
