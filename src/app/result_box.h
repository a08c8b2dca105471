#pragma once

#include <QPlainTextEdit>

namespace quillorn {

// The multi-line result edit. Like a dialog's edit control that does not keep the Enter key,
// Enter alone inserts nothing (and closes nothing); Ctrl+Enter starts a new line.
class ResultBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ResultBox(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace quillorn
