#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>

#include <cstdint>
#include <vector>

namespace quillorn {

// A key combination that starts a capture from anywhere on the desktop: grabbed on the X root
// window, so it reaches this program whichever window has the focus. Where the window system
// has no such grab (Wayland), the desktop's own shortcut settings run `quillorn --capture`.
class GlobalHotkey : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    enum class Status {
        kOff,          // no combination given
        kGrabbed,      // active
        kInvalid,      // the text names no key this code can grab
        kTaken,        // another program holds the combination
        kUnsupported,  // not an X11 session
    };

    explicit GlobalHotkey(QObject* parent = nullptr);
    ~GlobalHotkey() override;

    // Grabs the combination written as "Ctrl+Alt+Q" (the toolkit's portable key text), giving up
    // any earlier one. With every combination of Caps Lock and Num Lock, so that the lock keys
    // never disable it.
    Status Register(const QString& keyText);
    void Unregister();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void activated();

private:
    std::uint8_t m_keycode = 0;
    std::uint16_t m_modifiers = 0;
    bool m_grabbed = false;
};

}  // namespace quillorn
