// The interface font: the build's cut of Noto Sans CJK SC holds every character of the program's
// texts that the whole font has, the interface's fonts resolve to it once it is installed, and a
// character it lacks still draws, from the whole font.
#include <QApplication>
#include <QDirIterator>
#include <QFontInfo>
#include <QLabel>
#include <QRawFont>
#include <QTextLayout>
#include <QtTest>
#include <set>

#include "ui/theme.h"
#include "ui/ui_font.h"

using namespace pellucor::ui;

namespace {

const QString kWholeFamily = QStringLiteral("Noto Sans CJK SC");

// The characters the generator reads: everything past ASCII in the sources and the machines.
std::set<char32_t> interface_characters() {
    std::set<char32_t> characters;
    for (const char* folder : {"src", "machines"}) {
        QDirIterator files(
            QStringLiteral(PELLUCOR_SOURCE_DIR "/%1").arg(QLatin1String(folder)),
            {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.json")}, QDir::Files,
            QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const char32_t c : QString::fromUtf8(file.readAll()).toUcs4()) {
                if (c > 0x7E)
                    characters.insert(c);
            }
        }
    }
    return characters;
}

QString cut_file(const char* style) {
    return QStringLiteral(PELLUCOR_INTERFACE_FONT_DIR "/PellucorNotoSansSC-%1.otf")
        .arg(QLatin1String(style));
}

// The family the first glyph of `text` is drawn from with `font`.
QString drawing_family(const QFont& font, const QString& text) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return runs.isEmpty() ? QString() : runs.first().rawFont().familyName();
}

}  // namespace

class InterfaceFontTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QCOMPARE(install_interface_fonts(QStringLiteral(PELLUCOR_INTERFACE_FONT_DIR)), 2);
        install_font_substitutions();
    }

    void the_cut_holds_every_character_of_the_texts_the_whole_font_has() {
        const QRawFont whole = QRawFont::fromFont(QFont(kWholeFamily));
        QCOMPARE(whole.familyName(), kWholeFamily);
        const std::set<char32_t> characters = interface_characters();
        QVERIFY(characters.size() > 500);
        for (const char* style : {"Regular", "Bold"}) {
            const QRawFont cut(cut_file(style), 12);
            QVERIFY2(cut.isValid(), qPrintable(cut_file(style)));
            QString missing;
            for (const char32_t c : characters) {
                if (whole.supportsCharacter(c) && !cut.supportsCharacter(c))
                    missing += QString::fromUcs4(&c, 1);
            }
            QVERIFY2(missing.isEmpty(),
                     qPrintable(QStringLiteral("%1 lacks: %2").arg(QLatin1String(style), missing)));
        }
    }

    void fonts_of_the_interface_resolve_to_the_cut() {
        const QString family = QString::fromUtf8(INTERFACE_FAMILY);
        QCOMPARE(QFontInfo(ui_font(10)).family(), family);
        const QFont bold = ui_font(10, true);
        QCOMPARE(QFontInfo(bold).family(), family);
        QCOMPARE(QRawFont::fromFont(bold).styleName(), QStringLiteral("Bold"));
        // A widget styled only by the application's style sheet, as most of the pages are.
        qApp->setStyleSheet(stylesheet());
        QLabel label(QStringLiteral("系统优化"));
        label.ensurePolished();
        QCOMPARE(drawing_family(label.font(), label.text()), family);
        qApp->setStyleSheet(QString());
    }

    void a_character_the_cut_lacks_draws_from_the_whole_font() {
        const QString rare = QStringLiteral("龘");
        QVERIFY(!QRawFont(cut_file("Regular"), 12).supportsCharacter(rare.at(0)));
        QCOMPARE(drawing_family(ui_font(10), rare), kWholeFamily);
        QCOMPARE(drawing_family(ui_font(10), QStringLiteral("清理")),
                 QString::fromUtf8(INTERFACE_FAMILY));
    }
};

QTEST_MAIN(InterfaceFontTest)
#include "test_interface_font.moc"
