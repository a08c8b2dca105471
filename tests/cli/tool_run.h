#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace quillorn::test {

// What one run of the built quillorn-ocr gave.
struct ToolRun {
    int exitCode = -1;  // -1 when the tool did not end normally
    QString out;
    QString err;
};

// Runs the built tool with `environment`, `input` on its standard input, and waits for it to end.
inline ToolRun RunTool(const QStringList& arguments, const QProcessEnvironment& environment,
                       int timeoutMs, const QString& workingDirectory = {},
                       const QByteArray& input = {}) {
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty()) {
        process.setWorkingDirectory(workingDirectory);
    }
    process.start(QUILLORN_OCR_TOOL, arguments);
    if (process.waitForStarted(timeoutMs)) {
        process.write(input);
        process.closeWriteChannel();
    }
    EXPECT_TRUE(process.waitForFinished(timeoutMs));
    ToolRun run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

}  // namespace quillorn::test
