#include "recognition/recognition_flow.h"

#include <string>
#include <string_view>
#include <utility>

#include "codec/text_codec.h"
#include "json/json_document.h"
#include "logging/log.h"
#include "ocrclient/ocr_service_client.h"
#include "recognition/detail/end_run.h"
#include "recognition/detail/upload_image.h"
#include "recognition/fixed_texts.h"
#include "recognition/outcome_text.h"
#include "settings/settings.h"

namespace quillorn {

namespace {

// The services' reply layouts: where the list of lines is and which member of an entry holds the
// text. The array path is given in both joining forms because Count and GetText join a leading
// bracket to the variable while KindOf always joins with a dot.
struct ReplyLayout {
    const char* countPath;
    const char* kindPath;
    const char* textMember;
};
constexpr ReplyLayout kBaiduLayout{"['words_result']", "words_result", "words"};
constexpr ReplyLayout kPaddleLayout{"result[0].data", "result[0].data", "text"};

// The service's error code, empty when it names none. A reply may carry one beside an empty
// list of lines; 0 is the code of success where a service sends it anyway.
AnsiText ServiceErrorCode(JsonDocument& doc) {
    AnsiText code = doc.GetText("error_code", false);
    return code == "0" ? AnsiText() : code;
}

// A reply that is JSON but holds no list of lines, or names an error, is the service saying no.
bool HasLines(JsonDocument& doc, const ReplyLayout& layout) {
    return doc.KindOf(layout.kindPath) == JsonKind::Array && ServiceErrorCode(doc).empty();
}

std::vector<Utf8Text> ReadLines(JsonDocument& doc, const ReplyLayout& layout) {
    std::vector<Utf8Text> lines;
    const std::int32_t count = doc.Count(layout.countPath);
    for (std::int32_t i = 0; i < count; ++i) {
        const AnsiText path =
            AnsiText(layout.countPath) + "[" + std::to_string(i) + "]." + layout.textMember;
        lines.push_back(doc.GetUtf8Text(path));
    }
    return lines;
}

// Shows what the reply holds and ends the run.
RecognitionOutcome Finish(RecognitionView& view, JsonDocument& doc, const ReplyLayout& layout,
                          const Utf8Text& failure, RecognitionOutcome outcome, WebError error) {
    if (HasLines(doc, layout)) {
        outcome.recognized = true;
        outcome.lines = ReadLines(doc, layout);
        view.SetResultText(RecognizedText(outcome.lines));
    } else {
        Log(LogCategory::kRecognition, LogLevel::kWarning, "the service gave no lines: " + failure);
        outcome.failure = failure;
        outcome.error = std::move(error);
        view.SetResultText(failure);
    }
    return EndRun(view, std::move(outcome));
}

// Only what happened goes to the log: replies may carry tokens, requests carry keys and images.
// An exchange that failed keeps its reason; one that completed with something other than JSON
// is an invalid reply.
void NoteUnreadableReply(WebError& error, std::string_view what) {
    if (!error.failed()) {
        error = {WebErrorKind::kInvalidReply, "the reply is not JSON"};
    }
    Log(LogCategory::kRecognition, LogLevel::kWarning,
        std::string(what) + ": " + DescribeWebError(error));
}

RecognitionOutcome NotJson(RecognitionView& view, RecognitionOutcome outcome, WebError error,
                           std::string_view what) {
    NoteUnreadableReply(error, what);
    outcome.failure = UnreadableReplyText(error);
    outcome.error = std::move(error);
    view.SetResultText(outcome.failure);
    return EndRun(view, std::move(outcome));
}

// A picture the service would refuse for its size is not sent at all.
RecognitionOutcome ImageTooLarge(RecognitionView& view, RecognitionOutcome outcome,
                                 std::size_t encodedBytes) {
    Log(LogCategory::kRecognition, LogLevel::kWarning,
        "the picture is too large for the service even as PNG: " + std::to_string(encodedBytes) +
            " bytes encoded");
    outcome.failure = ImageTooLargeText(encodedBytes, kBaiduEncodedLimit);
    view.SetResultText(outcome.failure);
    return EndRun(view, std::move(outcome));
}

// Fetches and stores a new token. On failure the user has been told and the buttons are back.
bool RefreshAccessToken(RecognitionView& view, OcrServiceClient& client, JsonDocument& doc,
                        Settings& settings, RecognitionOutcome& outcome) {
    const AnsiText secretKey = view.ReadSecretKey();
    const AnsiText apiKey = view.ReadApiKey();
    const AnsiText reply = client.GetAccessToken(secretKey, apiKey, &outcome.error);
    // The result box says why before the box is shown, so that "开始识别……" is never left
    // standing once the run is over.
    if (!doc.Parse(reply)) {
        NoteUnreadableReply(outcome.error, "access token request");
        outcome.failure = TokenFailedText({}, outcome.error);
        view.SetResultText(outcome.failure);
        view.ShowMessage(fixed_text::kTokenFailed);
        view.EnableRecognitionButtons();
        return false;
    }
    const AnsiText token = doc.GetText("['access_token']", false);
    settings.SetAccessToken(token);
    if (token.empty()) {
        // The service's own words tell a wrong key from a dead network.
        const Utf8Text description = doc.GetUtf8Text("['error_description']");
        Log(LogCategory::kRecognition, LogLevel::kWarning,
            "access token refused: " + doc.GetUtf8Text("['error']") + " " + description);
        outcome.failure = TokenFailedText(description, outcome.error);
        view.SetResultText(outcome.failure);
        view.EnableRecognitionButtons();
        view.ShowMessage(description.empty() ? Utf8Text(fixed_text::kTokenFailed)
                                             : fixed_text::kTokenFailed + ("\n" + description));
        return false;
    }
    if (!settings.SaveAccessToken(token)) {
        outcome.notice = fixed_text::kTokenNotSaved;
    }
    outcome.failure.clear();
    outcome.error = {};
    return true;
}

bool IsRejectedToken(const AnsiText& errorCode) {
    return errorCode == "110" || errorCode == "111";
}

}  // namespace

RecognitionOutcome BaiduRecognitionWorker(RecognitionView& view, OcrServiceClient& client,
                                          Settings& settings) {
    JsonDocument doc;
    RecognitionOutcome outcome;
    bool refreshed = false;
    if (settings.accessToken().empty() || view.IsRenewTokenChecked()) {
        if (!RefreshAccessToken(view, client, doc, settings, outcome)) {
            return outcome;
        }
        refreshed = true;
    }
    const std::shared_ptr<const ByteBuffer> image = view.TakeCurrentImage();
    const BaiduUpload upload = PrepareBaiduUpload(*image);
    if (upload.tooLarge) {
        return ImageTooLarge(view, std::move(outcome), upload.encodedBytes);
    }
    const std::string& base64 = upload.base64;
    WebError error;
    if (!doc.ParseUtf8(client.RecognizeGeneral(settings.accessToken(), base64, &error))) {
        return NotJson(view, std::move(outcome), std::move(error), "recognition request");
    }
    // A stored token the service no longer takes is renewed once, as long as this run has not
    // just fetched it.
    if (!refreshed && IsRejectedToken(ServiceErrorCode(doc))) {
        Log(LogCategory::kRecognition, LogLevel::kInfo,
            "the stored access token was rejected; fetching a new one");
        if (!RefreshAccessToken(view, client, doc, settings, outcome)) {
            return outcome;
        }
        if (!doc.ParseUtf8(client.RecognizeGeneral(settings.accessToken(), base64, &error))) {
            return NotJson(view, std::move(outcome), std::move(error), "recognition request");
        }
    }
    return Finish(view, doc, kBaiduLayout,
                  RecognitionFailedText(doc.GetUtf8Text("error_msg"), ServiceErrorCode(doc)),
                  std::move(outcome), std::move(error));
}

RecognitionOutcome PaddleRecognitionWorker(RecognitionView& view, OcrServiceClient& client) {
    JsonDocument doc;
    const std::shared_ptr<const ByteBuffer> image = view.TakeCurrentImage();
    WebError error;
    if (!doc.ParseUtf8(client.RecognizePaddle(EncodeImageForUpload(*image), &error))) {
        return NotJson(view, {}, std::move(error), "PaddleHub request");
    }
    return Finish(view, doc, kPaddleLayout, RecognitionFailedText(doc.GetUtf8Text("msg"), {}), {},
                  std::move(error));
}

}  // namespace quillorn
