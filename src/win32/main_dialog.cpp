#include "win32/main_dialog.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cwchar>
#include <utility>

#include "recognition/fixed_texts.h"
#include "settings/save_problem.h"
#include "settings/settings.h"
#include "win32/dialog_bridge.h"
#include "win32/picture_file.h"
#include "win32/recognition_commands.h"
#include "win32/resource.h"
#include "win32/result_box.h"
#include "win32/wide_text.h"

namespace quillorn {
namespace {

// The edit control breaks lines at CR LF only; a lone line feed of a text becomes one.
std::wstring WithCrLf(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) {
            out += L'\r';
        }
        out += text[i];
    }
    return out;
}

bool EndsWith(const std::wstring& text, const std::wstring& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

MainDialog::MainDialog(HINSTANCE instance, std::shared_ptr<Settings> settings,
                       std::filesystem::path picture)
    : m_instance(instance),
      m_settings(std::move(settings)),
      m_currentImage(std::make_shared<const ByteBuffer>()),
      m_startPicture(std::move(picture)),
      m_capture(m_captureWindow, [this](std::shared_ptr<const ByteBuffer> image) {
          OnSelectionCompleted(std::move(image));
      }) {}

MainDialog::~MainDialog() {
    if (m_whiteBrush != nullptr) {
        DeleteObject(m_whiteBrush);
    }
}

INT_PTR MainDialog::Run() {
    return DialogBoxParamW(m_instance, MAKEINTRESOURCEW(IDD_MAIN_WINDOW), nullptr,
                           &MainDialog::DialogProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK MainDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<MainDialog*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        dialog->OnMainWindowCreated(window);
        return TRUE;
    }
    auto* dialog = reinterpret_cast<MainDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    return dialog != nullptr ? dialog->Handle(message, wParam, lParam) : FALSE;
}

INT_PTR MainDialog::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kBridgeCallMessage:
            SetWindowLongPtrW(m_window, DWLP_MSGRESULT, DialogBridge::Run(wParam, lParam));
            return TRUE;
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->idFrom == IDC_HELP_LINK &&
                (header->code == NM_CLICK || header->code == NM_RETURN)) {
                OnHelpLinkClicked();
                return TRUE;
            }
            return FALSE;
        }
        case WM_CTLCOLORSTATIC: {
            const auto control = reinterpret_cast<HWND>(lParam);
            if (control == Control(IDC_PICTURE_BOX) || control == Control(IDC_RENEW_TOKEN_CHECK)) {
                SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
                return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
            }
            return FALSE;
        }
        case WM_CTLCOLOREDIT:
            SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
            return reinterpret_cast<INT_PTR>(m_whiteBrush);
        case WM_TIMER:
            if (wParam == CaptureCommand::kTimerId) {
                m_capture.OnTimer();
                return TRUE;
            }
            return FALSE;
        case WM_CLOSE:
            OnClose();
            return TRUE;
        default:
            return FALSE;
    }
}

void MainDialog::OnMainWindowCreated(HWND window) {
    m_window = window;
    BindControls();
    PrepareCaptureWindow();
    RegisterEventHandlers();
    SetWindowIconFromResource();
    LoadSettings();
    if (!m_startPicture.empty()) {
        OpenPicture(m_startPicture);
    }
}

void MainDialog::BindControls() {
    m_whiteBrush = CreateSolidBrush(RGB(255, 255, 255));
    // The labels keep the dialog font; every bound control gets the default GUI font.
    const auto font = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));
    for (const int id : {IDC_PICTURE_BOX, IDC_RESULT_BOX, IDC_SECRET_KEY_EDIT, IDC_API_KEY_EDIT,
                         IDC_SAVE_BUTTON, IDC_CAPTURE_BUTTON, IDC_BAIDU_BUTTON, IDC_PADDLE_BUTTON,
                         IDC_HELP_LINK, IDC_RENEW_TOKEN_CHECK}) {
        SendMessageW(Control(id), WM_SETFONT, font, FALSE);
    }
    // The result box takes text of any length, as the service may send it.
    SendMessageW(Control(IDC_RESULT_BOX), EM_SETLIMITTEXT, 0, 0);
    BindResultBox(Control(IDC_RESULT_BOX));
    MakeCancelButton();
}

void MainDialog::MakeCancelButton() {
    // Over the bottom-right corner of the result box, left of its scroll bar, so that the window's
    // layout stays as it is; a run that waits on the network can always be left. The box leaves
    // the button's place unpainted.
    HWND box = Control(IDC_RESULT_BOX);
    SetWindowLongPtrW(box, GWL_STYLE, GetWindowLongPtrW(box, GWL_STYLE) | WS_CLIPSIBLINGS);
    RECT rect{};
    GetWindowRect(box, &rect);
    MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&rect), 2);
    RECT units{0, 0, 40, 14};
    MapDialogRect(m_window, &units);
    const int margin = GetSystemMetrics(SM_CXEDGE) + 4;
    const int right = rect.right - GetSystemMetrics(SM_CXVSCROLL) - margin;
    const int bottom = rect.bottom - margin;
    HWND button = CreateWindowExW(0, L"Button", WideFromUtf8(fixed_text::kCancel).c_str(),
                                  WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, right - units.right,
                                  bottom - units.bottom, units.right, units.bottom, m_window,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCancelButtonId)),
                                  m_instance, nullptr);
    if (button != nullptr) {
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                     FALSE);
        SetWindowPos(button, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

void MainDialog::PrepareCaptureWindow() {
    if (!m_captureWindow.Prepare(m_instance, m_window)) {
        OutputDebugStringW(L"quillorn: the capture window could not be made\n");
    }
}

void MainDialog::RegisterEventHandlers() {
    m_pictureBox.Bind(m_window, Control(IDC_PICTURE_BOX));
    // The buttons' clicks arrive as WM_COMMAND and are dispatched in OnCommand.
    m_commands = std::make_unique<RecognitionCommands>(*this);

    LITEM item{};
    item.mask = LIF_ITEMINDEX | LIF_URL;
    item.iLink = 0;
    wcsncpy(item.szUrl, kHelpUrl, L_MAX_URL_LENGTH - 1);
    SendMessageW(Control(IDC_HELP_LINK), LM_SETITEM, 0, reinterpret_cast<LPARAM>(&item));
}

void MainDialog::SetWindowIconFromResource() {
    m_icon = static_cast<HICON>(LoadImageW(m_instance, MAKEINTRESOURCEW(IDI_QUILLORN), IMAGE_ICON,
                                           GetSystemMetrics(SM_CXSMICON),
                                           GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    SendMessageW(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
}

void MainDialog::LoadSettings() {
    m_settings->LoadSettings();
    SetWindowTextW(Control(IDC_API_KEY_EDIT), WideFromAnsi(m_settings->apiKey()).c_str());
    SetWindowTextW(Control(IDC_SECRET_KEY_EDIT), WideFromAnsi(m_settings->secretKey()).c_str());
}

void MainDialog::OnCommand(WORD id, WORD code) {
    if (code != BN_CLICKED) {
        return;
    }
    // Enter and Escape (IDOK, IDCANCEL) are not handled: they never close the window.
    switch (id) {
        case IDC_SAVE_BUTTON:
            SaveSettings();
            break;
        case IDC_BAIDU_BUTTON:
            m_commands->OnBaiduClicked();
            break;
        case IDC_CAPTURE_BUTTON:
            m_capture.StartCapture(m_window);
            break;
        case IDC_PADDLE_BUTTON:
            m_commands->OnPaddleClicked();
            break;
        case kCancelButtonId:
            m_commands->OnCancelClicked();
            break;
        default:
            break;
    }
}

void MainDialog::OnHelpLinkClicked() {
    LITEM item{};
    item.mask = LIF_ITEMINDEX | LIF_URL;
    item.iLink = 0;
    SendMessageW(Control(IDC_HELP_LINK), LM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
    const std::wstring url(item.szUrl);
    // Without a browser the user still gets the address to copy.
    const auto opened = reinterpret_cast<INT_PTR>(
        ShellExecuteW(m_window, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (opened <= 32) {
        ShowNotice(fixed_text::kNoBrowser + Utf8FromWide(url));
    }
}

void MainDialog::SaveSettings() {
    if (m_settings->SaveSettings(apiKeyText(), secretKeyText())) {
        ShowSaveNotice(fixed_text::kSettingsSaved);
        return;
    }
    ShowSaveNotice(fixed_text::kSettingsNotSaved +
                   SaveProblemText(FindSaveProblem(m_settings->path()), m_settings->path()));
}

void MainDialog::ShowSaveNotice(const Utf8Text& text) {
    // Saving again replaces the last word on saving while it still ends the result box, so that
    // clicks do not pile notes up under the result.
    HWND box = Control(IDC_RESULT_BOX);
    const std::wstring current = WindowTextOf(box);
    if (!m_saveNotice.empty() && EndsWith(current, m_saveNotice)) {
        const auto end = static_cast<WPARAM>(current.size());
        SendMessageW(box, EM_SETSEL, end - m_saveNotice.size(), static_cast<LPARAM>(end));
        SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    }
    m_saveNotice = ShowNotice(text);
}

std::wstring MainDialog::ShowNotice(const Utf8Text& text) {
    // The result ends with a line break as a rule; the note becomes its next line, not a
    // paragraph of its own after a blank one.
    HWND box = Control(IDC_RESULT_BOX);
    const std::wstring current = WindowTextOf(box);
    const std::wstring note = WithCrLf(WideFromUtf8(text));
    std::wstring added = current.empty() || EndsWith(current, L"\n") ? note : L"\r\n" + note;
    const auto end = static_cast<LPARAM>(current.size());
    SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(end), end);
    SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(added.c_str()));
    return added;
}

void MainDialog::OnSelectionCompleted(std::shared_ptr<const ByteBuffer> image) {
    m_currentImage = image ? std::move(image) : std::make_shared<const ByteBuffer>();
    m_pictureBox.Show(*m_currentImage);
}

void MainDialog::OpenPicture(const std::filesystem::path& file) {
    if (auto image = ImportPictureFile(file)) {
        OnSelectionCompleted(std::move(image));
    } else {
        ShowNotice(fixed_text::kPictureNotOpened + Utf8FromWide(file.wstring()));
    }
}

void MainDialog::OnClose() {
    // From here on no worker touches the window or shows its result.
    m_commands->Close();
    EndDialog(m_window, 0);
}

AnsiText MainDialog::apiKeyText() const {
    return AnsiFromWide(WindowTextOf(Control(IDC_API_KEY_EDIT)));
}

AnsiText MainDialog::secretKeyText() const {
    return AnsiFromWide(WindowTextOf(Control(IDC_SECRET_KEY_EDIT)));
}

bool MainDialog::isRenewTokenChecked() const {
    return IsDlgButtonChecked(m_window, IDC_RENEW_TOKEN_CHECK) == BST_CHECKED;
}

void MainDialog::SetResultText(const Utf8Text& text) {
    SetWindowTextW(Control(IDC_RESULT_BOX), WithCrLf(WideFromUtf8(text)).c_str());
}

void MainDialog::SetRecognitionButtonsEnabled(bool enabled) {
    EnableWindow(Control(IDC_BAIDU_BUTTON), enabled ? TRUE : FALSE);
    EnableWindow(Control(IDC_PADDLE_BUTTON), enabled ? TRUE : FALSE);
    HWND cancel = Control(kCancelButtonId);
    if (enabled && GetFocus() == cancel) {
        // The focus leaves with the button, onto the result box rather than nowhere.
        SetFocus(Control(IDC_RESULT_BOX));
    }
    ShowWindow(cancel, enabled ? SW_HIDE : SW_SHOW);
}

}  // namespace quillorn
