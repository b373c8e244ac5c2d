// The PNG renderings of the interface's vector images, which a Qt without SVG support shows in
// their place: every vector image has both, and each is exactly what the SVG image plug-in
// draws from the current SVG at 1x and 2x, so an edited SVG cannot leave a stale picture.
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QtTest>

class UiImagesTest : public QObject {
    Q_OBJECT
private slots:
    void png_renderings_match_their_svg_data() {
        QTest::addColumn<QString>("svg");
        QTest::addColumn<QString>("png");
        QTest::addColumn<int>("scale");
        const QDir images(QStringLiteral(PELLUCOR_SOURCE_DIR "/src/ui/images"));
        const QStringList vectors = images.entryList({QStringLiteral("*.svg")}, QDir::Files);
        QVERIFY(!vectors.isEmpty());
        for (const QString& name : vectors) {
            const QString base = QFileInfo(name).completeBaseName();
            QTest::newRow(qPrintable(name))
                << images.filePath(name) << images.filePath(QStringLiteral("png/%1.png").arg(base))
                << 1;
            QTest::newRow(qPrintable(name + QStringLiteral("@2x")))
                << images.filePath(name)
                << images.filePath(QStringLiteral("png/%1@2x.png").arg(base)) << 2;
        }
    }
    void png_renderings_match_their_svg() {
        QFETCH(QString, svg);
        QFETCH(QString, png);
        QFETCH(int, scale);
        QVERIFY2(QImageReader::supportedImageFormats().contains("svg"),
                 "the SVG image plug-in (libqt6svg6) is missing");
        QImageReader reader(svg);
        reader.setScaledSize(reader.size() * scale);
        const QImage drawn = reader.read().convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!drawn.isNull(), qPrintable(reader.errorString()));
        const QImage stored = QImage(png).convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!stored.isNull(), qPrintable(png + QStringLiteral(" is missing or unreadable")));
        QCOMPARE(stored.size(), drawn.size());
        QVERIFY2(stored == drawn,
                 qPrintable(png + QStringLiteral(" differs from its SVG: build the "
                                                 "regenerate_ui_images target")));
    }
};

QTEST_MAIN(UiImagesTest)
#include "test_ui_images.moc"
