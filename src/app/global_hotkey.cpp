#include "app/global_hotkey.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeySequence>

#include <array>
#include <cstdlib>
#include <memory>

namespace quillorn {
namespace {

// Num Lock sits on Mod2 on every common keyboard map.
constexpr std::uint16_t kNumLock = XCB_MOD_MASK_2;
constexpr std::array<std::uint16_t, 4> kLockCombinations = {0, XCB_MOD_MASK_LOCK, kNumLock,
                                                            XCB_MOD_MASK_LOCK | kNumLock};
constexpr std::uint16_t kCombinationMask =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

struct X11Session {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
};

X11Session CurrentX11Session() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) {
        return {};
    }
    xcb_connection_t* connection = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return {connection, screen != nullptr ? screen->root : 0};
}

// The X key symbol of a toolkit key: Latin-1 keys share their codes (letters in lower case),
// the rest that make sense for a shortcut come from a table.
std::uint32_t KeySymOf(int key) {
    if (key >= 0x20 && key <= 0x7e) {
        return key >= 'A' && key <= 'Z' ? static_cast<std::uint32_t>(key - 'A' + 'a')
                                        : static_cast<std::uint32_t>(key);
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        return 0xffbeU + static_cast<std::uint32_t>(key - Qt::Key_F1);
    }
    struct Named {
        int key;
        std::uint32_t keySym;
    };
    constexpr std::array<Named, 16> kNamed = {{{Qt::Key_Print, 0xff61},
                                               {Qt::Key_Pause, 0xff13},
                                               {Qt::Key_Escape, 0xff1b},
                                               {Qt::Key_Tab, 0xff09},
                                               {Qt::Key_Return, 0xff0d},
                                               {Qt::Key_Enter, 0xff8d},
                                               {Qt::Key_Insert, 0xff63},
                                               {Qt::Key_Delete, 0xffff},
                                               {Qt::Key_Home, 0xff50},
                                               {Qt::Key_End, 0xff57},
                                               {Qt::Key_PageUp, 0xff55},
                                               {Qt::Key_PageDown, 0xff56},
                                               {Qt::Key_Left, 0xff51},
                                               {Qt::Key_Up, 0xff52},
                                               {Qt::Key_Right, 0xff53},
                                               {Qt::Key_Down, 0xff54}}};
    for (const Named& named : kNamed) {
        if (named.key == key) {
            return named.keySym;
        }
    }
    return 0;
}

// The first key code whose map holds the symbol, or 0.
std::uint8_t KeyCodeOf(xcb_connection_t* connection, std::uint32_t keySym) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const std::uint8_t first = setup->min_keycode;
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - first + 1);
    const std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_keyboard_mapping_reply(connection,
                                       xcb_get_keyboard_mapping(connection, first, count), nullptr),
        &std::free);
    if (!mapping || mapping->keysyms_per_keycode == 0) {
        return 0;
    }
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
    for (int i = 0; i < length; ++i) {
        if (symbols[i] == keySym) {
            return static_cast<std::uint8_t>(first + i / mapping->keysyms_per_keycode);
        }
    }
    return 0;
}

std::uint16_t ModifiersOf(Qt::KeyboardModifiers modifiers) {
    std::uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier) {
        mask |= XCB_MOD_MASK_SHIFT;
    }
    if (modifiers & Qt::ControlModifier) {
        mask |= XCB_MOD_MASK_CONTROL;
    }
    if (modifiers & Qt::AltModifier) {
        mask |= XCB_MOD_MASK_1;
    }
    if (modifiers & Qt::MetaModifier) {
        mask |= XCB_MOD_MASK_4;
    }
    return mask;
}

}  // namespace

GlobalHotkey::GlobalHotkey(QObject* parent) : QObject(parent) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

GlobalHotkey::~GlobalHotkey() {
    Unregister();
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeNativeEventFilter(this);
    }
}

GlobalHotkey::Status GlobalHotkey::Register(const QString& keyText) {
    Unregister();
    if (keyText.trimmed().isEmpty()) {
        return Status::kOff;
    }
    const X11Session session = CurrentX11Session();
    if (session.connection == nullptr) {
        return Status::kUnsupported;
    }
    const QKeySequence sequence = QKeySequence::fromString(keyText, QKeySequence::PortableText);
    if (sequence.count() != 1) {
        return Status::kInvalid;
    }
    const QKeyCombination combination = sequence[0];
    const std::uint32_t keySym = KeySymOf(static_cast<int>(combination.key()));
    const std::uint8_t keycode = keySym != 0 ? KeyCodeOf(session.connection, keySym) : 0;
    if (keycode == 0) {
        return Status::kInvalid;
    }
    const std::uint16_t modifiers = ModifiersOf(combination.keyboardModifiers());

    std::array<xcb_void_cookie_t, kLockCombinations.size()> cookies{};
    for (std::size_t i = 0; i < kLockCombinations.size(); ++i) {
        cookies[i] = xcb_grab_key_checked(session.connection, 1, session.root,
                                          modifiers | kLockCombinations[i], keycode,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
    bool taken = false;
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(session.connection, cookie)) {
            taken = true;
            std::free(error);
        }
    }
    m_keycode = keycode;
    m_modifiers = modifiers;
    m_grabbed = true;
    if (taken) {
        // Give back the lock combinations that did succeed: half a shortcut only confuses.
        Unregister();
        return Status::kTaken;
    }
    return Status::kGrabbed;
}

void GlobalHotkey::Unregister() {
    if (!m_grabbed) {
        return;
    }
    m_grabbed = false;
    const X11Session session = CurrentX11Session();
    if (session.connection == nullptr) {
        return;
    }
    for (const std::uint16_t locks : kLockCombinations) {
        xcb_ungrab_key(session.connection, m_keycode, session.root, m_modifiers | locks);
    }
    xcb_flush(session.connection);
}

bool GlobalHotkey::nativeEventFilter(const QByteArray& eventType, void* message,
                                     qintptr* /*result*/) {
    if (!m_grabbed || eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) {
        return false;
    }
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    if (press->detail != m_keycode || (press->state & kCombinationMask) != m_modifiers) {
        return false;
    }
    emit activated();
    return true;
}

}  // namespace quillorn
