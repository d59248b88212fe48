// The bundled CJK faces: every text of the catalogue, in both weights, draws from them or from
// the default family, never from the system's full CJK faces and never as a missing glyph; text
// from the network with characters outside them still draws from the system's fonts.
#include "fonts/app_fonts.h"
#include "l10n/app_localizations.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QSet>
#include <QTest>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace {
struct DrawnRun {
    QString family;
    bool missingGlyph = false;
};

// The faces a line of `text` draws from, as Qt Quick's Text lays it out with the application font.
QList<DrawnRun> drawnRuns(const QString& text, bool bold)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(16);
    font.setBold(bold);
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QList<DrawnRun> runs;
    for (const QGlyphRun& run : layout.glyphRuns())
        runs.append({run.rawFont().familyName(), run.glyphIndexes().contains(0)});
    return runs;
}
} // namespace

class TestBundledFonts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installBundledFonts(); }

    void catalogueTextsDrawFromTheBundledFaces()
    {
        const QString defaultFamily = QGuiApplication::font().families().constFirst();
        QVERIFY(defaultFamily != bundledCjkFamily);
        for (const QString& language : {u"zh"_s, u"en"_s}) {
            const QHash<QString, QString> texts = AppLocalizations::builtInTable().value(language);
            for (auto text = texts.cbegin(); text != texts.cend(); ++text) {
                for (const bool bold : {false, true}) {
                    for (const DrawnRun& run : drawnRuns(*text, bold)) {
                        const QString where = language + u' ' + text.key() + (bold ? u" bold: "_s : u": "_s) + run.family;
                        QVERIFY2(!run.missingGlyph, qPrintable(where));
                        QVERIFY2(run.family == bundledCjkFamily || !run.family.contains(u"CJK"_s), qPrintable(where));
                    }
                }
            }
        }
    }

    void latinStaysInTheDefaultFamily()
    {
        const QList<DrawnRun> runs = drawnRuns(u"Hong Kong 01"_s, false);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().family, QGuiApplication::font().families().constFirst());
        QVERIFY(runs.first().family != bundledCjkFamily);
    }

    void networkTextOutsideTheFacesFallsBackToTheSystem()
    {
        // A server name with a character none of our texts hold, beside one they do.
        const QString rare = u"龘"_s;
        QVERIFY(!QRawFont::fromFont(QFont(bundledCjkFamily)).supportsCharacter(rare.at(0)));
        const QList<DrawnRun> rareRuns = drawnRuns(rare, false);
        QCOMPARE(rareRuns.size(), 1);
        QVERIFY2(rareRuns.first().family != bundledCjkFamily, qPrintable(rareRuns.first().family));
        QVERIFY(!rareRuns.first().missingGlyph);
        // Beside one of ours, each draws from its own face (runs come grouped by face).
        QSet<QString> families;
        for (const DrawnRun& run : drawnRuns(u"澜"_s + rare, false)) {
            QVERIFY(!run.missingGlyph);
            families.insert(run.family);
        }
        QCOMPARE(families, (QSet<QString>{bundledCjkFamily, rareRuns.first().family}));
    }
};

QTEST_MAIN(TestBundledFonts)
#include "test_bundled_fonts.moc"
