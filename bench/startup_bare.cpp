// The yardsticks of the start-up benchmark: a bare Qt Widgets window, started the same way as the
// program (see startup_bench.cpp). With --label the window holds one label of Chinese text:
// what any window that shows Chinese pays on top (fontconfig's start and a CJK font).
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
    const bool label = argc > 1 && std::strcmp(argv[1], "--label") == 0;
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("startup-bare"));
    if (label) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("请输入管理员密码")));
    }
    window.resize(420, 240);
    window.show();
    return QApplication::exec();
}
