// The yardstick of the start-up budget: the least a toolkit program does to show a window.
#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QLabel label(QStringLiteral("Quillorn"));
    label.show();
    return QApplication::exec();
}
