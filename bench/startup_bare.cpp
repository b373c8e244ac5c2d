// The yardstick of the start-up benchmark: a bare Qt Widgets window, started the same way as the
// program (see startup_bench.cpp).
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("startup-bare"));
    window.resize(420, 240);
    window.show();
    return QApplication::exec();
}
