#include "recognition/recognition_flow.h"

#include <string>

#include "codec/text_codec.h"
#include "json/json_document.h"
#include "ocrclient/ocr_service_client.h"
#include "ocrlocal/local_recognizer.h"
#include "recognition/fixed_texts.h"
#include "recognition/upload_image.h"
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

AnsiText JoinLines(const std::vector<AnsiText>& lines) {
    AnsiText text;
    for (const AnsiText& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// A reply that is JSON but holds no list of lines is the service saying no.
bool HasLines(JsonDocument& doc, const ReplyLayout& layout) {
    return doc.KindOf(layout.kindPath) == JsonKind::Array;
}

std::vector<AnsiText> ReadLines(JsonDocument& doc, const ReplyLayout& layout) {
    std::vector<AnsiText> lines;
    const std::int32_t count = doc.Count(layout.countPath);
    for (std::int32_t i = 0; i < count; ++i) {
        const AnsiText path =
            AnsiText(layout.countPath) + "[" + std::to_string(i) + "]." + layout.textMember;
        lines.push_back(doc.GetText(path, false));
    }
    return lines;
}

AnsiText RecognitionFailedText(const AnsiText& message, const AnsiText& code) {
    AnsiText text = Ansi(fixed_text::kRecognitionFailed);
    text += message.empty() ? Ansi(fixed_text::kNoResult) : message;
    if (!code.empty()) {
        text += Ansi(fixed_text::kErrorCodeOpen) + code + Ansi(fixed_text::kErrorCodeClose);
    }
    return text;
}

// Shows what the reply holds and ends the run.
RecognitionOutcome Finish(RecognitionView& view, JsonDocument& doc, const ReplyLayout& layout,
                          const AnsiText& failure) {
    RecognitionOutcome outcome;
    if (HasLines(doc, layout)) {
        outcome.recognized = true;
        outcome.lines = ReadLines(doc, layout);
        view.SetResultText(JoinLines(outcome.lines));
    } else {
        outcome.failure = failure;
        view.SetResultText(failure);
    }
    view.EnableRecognitionButtons();
    return outcome;
}

RecognitionOutcome NotJson(RecognitionView& view) {
    RecognitionOutcome outcome;
    outcome.failure = Ansi(fixed_text::kRetry);
    view.SetResultText(outcome.failure);
    view.EnableRecognitionButtons();
    return outcome;
}

// Fetches and stores a new token. On failure the user has been told and the buttons are back.
bool RefreshAccessToken(RecognitionView& view, OcrServiceClient& client, JsonDocument& doc,
                        Settings& settings, RecognitionOutcome& outcome) {
    const AnsiText secretKey = view.ReadSecretKey();
    const AnsiText apiKey = view.ReadApiKey();
    const AnsiText reply = client.GetAccessToken(secretKey, apiKey);
    outcome.failure = Ansi(fixed_text::kTokenFailed);
    if (!doc.Parse(reply)) {
        view.ShowMessage(outcome.failure);
        view.EnableRecognitionButtons();
        return false;
    }
    const AnsiText token = doc.GetText("['access_token']", false);
    settings.SetAccessToken(token);
    if (token.empty()) {
        // The service's own words tell a wrong key from a dead network.
        if (const AnsiText description = doc.GetText("['error_description']", false);
            !description.empty()) {
            outcome.failure += "\n" + description;
        }
        view.EnableRecognitionButtons();
        view.ShowMessage(outcome.failure);
        return false;
    }
    settings.SaveAccessToken(token);
    outcome.failure.clear();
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
    if (!doc.Parse(client.RecognizeGeneral(settings.accessToken(), base64))) {
        return NotJson(view);
    }
    // A stored token the service no longer takes is renewed once, as long as this run has not
    // just fetched it.
    if (!refreshed && IsRejectedToken(doc.GetText("error_code", false))) {
        if (!RefreshAccessToken(view, client, doc, settings, outcome)) {
            return outcome;
        }
        if (!doc.Parse(client.RecognizeGeneral(settings.accessToken(), base64))) {
            return NotJson(view);
        }
    }
    return Finish(
        view, doc, kBaiduLayout,
        RecognitionFailedText(doc.GetText("error_msg", false), doc.GetText("error_code", false)));
}

RecognitionOutcome PaddleRecognitionWorker(RecognitionView& view, OcrServiceClient& client) {
    JsonDocument doc;
    const std::shared_ptr<const ByteBuffer> image = view.TakeCurrentImage();
    if (!doc.Parse(client.RecognizePaddle(EncodeImageForUpload(*image)))) {
        return NotJson(view);
    }
    return Finish(view, doc, kPaddleLayout, RecognitionFailedText(doc.GetText("msg", false), {}));
}

RecognitionOutcome LocalRecognitionWorker(RecognitionView& view, LocalRecognizer& recognizer) {
    const std::shared_ptr<const ByteBuffer> image = view.TakeCurrentImage();
    const LocalRecognition recognition = recognizer.Recognize(*image);
    RecognitionOutcome outcome;
    switch (recognition.status) {
        case LocalRecognitionStatus::Ok:
        case LocalRecognitionStatus::EmptyPage:
            outcome.recognized = true;
            for (const std::string& line : recognition.lines) {
                outcome.lines.push_back(Utf8ToAnsi(line));
            }
            view.SetResultText(JoinLines(outcome.lines));
            break;
        case LocalRecognitionStatus::ModelsMissing:
            outcome.failure = Ansi(fixed_text::kLocalModelsMissing);
            view.SetResultText(outcome.failure);
            break;
        case LocalRecognitionStatus::ImageUnreadable:
            outcome.failure = Ansi(fixed_text::kRetry);
            view.SetResultText(outcome.failure);
            break;
    }
    view.EnableRecognitionButtons();
    return outcome;
}

}  // namespace quillorn
