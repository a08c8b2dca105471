#pragma once

#include <QString>

namespace quillorn {

// Desktop notifications through the session bus's notification service. Where there is no
// bus or no service, nothing happens: a notification is a courtesy, never a failure.
class DesktopNotifier {
public:
    // Sends without waiting for the service's answer.
    void Notify(const QString& summary, const QString& body) const;
};

}  // namespace quillorn
