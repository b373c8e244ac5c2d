// Renders the interface's vector images (src/ui/images/*.svg) to PNG at 1x and 2x, for a Qt
// that has no SVG image plug-in. Run through the regenerate_ui_images target:
//   make_ui_images SVG_FOLDER PNG_FOLDER
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_ui_images SVG_FOLDER PNG_FOLDER\n");
        return 2;
    }
    const QDir source(QString::fromLocal8Bit(argv[1]));
    const QDir target(QString::fromLocal8Bit(argv[2]));
    int failures = 0;
    for (const QString& name : source.entryList({QStringLiteral("*.svg")}, QDir::Files)) {
        for (const int scale : {1, 2}) {
            QImageReader reader(source.filePath(name));
            reader.setScaledSize(reader.size() * scale);
            const QImage image = reader.read();
            const QString base = QFileInfo(name).completeBaseName();
            const QString out = target.filePath(scale == 1 ? base + QStringLiteral(".png")
                                                           : base + QStringLiteral("@2x.png"));
            if (image.isNull() || !image.save(out, "PNG")) {
                std::fprintf(stderr, "make_ui_images: %s: %s\n", qPrintable(name),
                             qPrintable(reader.errorString()));
                ++failures;
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
