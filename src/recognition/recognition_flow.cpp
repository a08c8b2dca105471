#include "recognition/recognition_flow.h"

#include <string>
#include <string_view>
#include <utility>

#include "json/json_document.h"
#include "logging/log.h"
#include "ocrclient/ocr_service_client.h"
#include "ocrlocal/local_recognizer.h"
#include "recognition/detail/upload_image.h"
#include "recognition/fixed_texts.h"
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

Utf8Text JoinLines(const std::vector<Utf8Text>& lines) {
    Utf8Text text;
    for (const Utf8Text& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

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

Utf8Text RecognitionFailedText(const Utf8Text& message, const AnsiText& code) {
    Utf8Text text = fixed_text::kRecognitionFailed;
    text += message.empty() ? fixed_text::kNoResult : message;
    if (!code.empty()) {
        text += fixed_text::kErrorCodeOpen + code + fixed_text::kErrorCodeClose;
    }
    return text;
}

// Ends the run: a side note goes after the result, then the buttons come back.
RecognitionOutcome EndRun(RecognitionView& view, RecognitionOutcome outcome) {
    if (!outcome.notice.empty()) {
        view.ShowNotice(outcome.notice);
    }
    view.EnableRecognitionButtons();
    return outcome;
}

// Shows what the reply holds and ends the run.
RecognitionOutcome Finish(RecognitionView& view, JsonDocument& doc, const ReplyLayout& layout,
                          const Utf8Text& failure, RecognitionOutcome outcome, WebError error) {
    if (HasLines(doc, layout)) {
        outcome.recognized = true;
        outcome.lines = ReadLines(doc, layout);
        view.SetResultText(JoinLines(outcome.lines));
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
    outcome.error = std::move(error);
    outcome.failure = fixed_text::kRetry;
    view.SetResultText(outcome.failure);
    return EndRun(view, std::move(outcome));
}

// Fetches and stores a new token. On failure the user has been told and the buttons are back.
bool RefreshAccessToken(RecognitionView& view, OcrServiceClient& client, JsonDocument& doc,
                        Settings& settings, RecognitionOutcome& outcome) {
    const AnsiText secretKey = view.ReadSecretKey();
    const AnsiText apiKey = view.ReadApiKey();
    const AnsiText reply = client.GetAccessToken(secretKey, apiKey, &outcome.error);
    outcome.failure = fixed_text::kTokenFailed;
    if (!doc.Parse(reply)) {
        NoteUnreadableReply(outcome.error, "access token request");
        view.ShowMessage(outcome.failure);
        view.EnableRecognitionButtons();
        return false;
    }
    const AnsiText token = doc.GetText("['access_token']", false);
    settings.SetAccessToken(token);
    if (token.empty()) {
        // The service's own words tell a wrong key from a dead network.
        const Utf8Text description = doc.GetUtf8Text("['error_description']");
        if (!description.empty()) {
            outcome.failure += "\n" + description;
        }
        Log(LogCategory::kRecognition, LogLevel::kWarning,
            "access token refused: " + doc.GetUtf8Text("['error']") + " " + description);
        view.EnableRecognitionButtons();
        view.ShowMessage(outcome.failure);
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
    const std::string base64 = EncodeImageForUpload(*image);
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

RecognitionOutcome LocalRecognitionWorker(RecognitionView& view, LocalRecognizer& recognizer) {
    const std::shared_ptr<const ByteBuffer> image = view.TakeCurrentImage();
    const LocalRecognition recognition = recognizer.Recognize(*image);
    RecognitionOutcome outcome;
    switch (recognition.status) {
        case LocalRecognitionStatus::Ok:
        case LocalRecognitionStatus::EmptyPage:
            outcome.recognized = true;
            outcome.lines = recognition.lines;
            view.SetResultText(JoinLines(outcome.lines));
            break;
        case LocalRecognitionStatus::ModelsMissing:
            Log(LogCategory::kRecognition, LogLevel::kWarning,
                "offline recognition: the Chinese model is not installed");
            outcome.failure = fixed_text::kLocalModelsMissing;
            view.SetResultText(outcome.failure);
            break;
        case LocalRecognitionStatus::ImageTooLarge:
            Log(LogCategory::kRecognition, LogLevel::kWarning,
                "offline recognition: the picture is too large for the engine");
            outcome.failure = fixed_text::kLocalImageTooLarge;
            view.SetResultText(outcome.failure);
            break;
        case LocalRecognitionStatus::ImageUnreadable:
            Log(LogCategory::kRecognition, LogLevel::kWarning,
                "offline recognition: the image could not be read");
            outcome.failure = fixed_text::kRetry;
            view.SetResultText(outcome.failure);
            break;
    }
    return EndRun(view, std::move(outcome));
}

}  // namespace quillorn
