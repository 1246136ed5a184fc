/*
 * Checks the fonts that Fonts hands out, first without the rounded face and then with it.
 * Registered faces last for the whole process, so the order matters: Qt Test runs the slots as
 * declared, and the fallback test needs a process where nothing is registered yet.
 */
#include "platform/Fonts.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTest>

class TestFonts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs first, before any face is registered in this process.
    void missingFolderFallsBackToTheDefaultFont();
    void roundedFaceIsRegistered();
    void weightsPickTheirFace_data();
    void weightsPickTheirFace();
    void sizesAreLayoutPoints();
};

void TestFonts::roundedFaceIsRegistered()
{
    QVERIFY2(Fonts::registerRounded(), "fonts-quicksand is not installed");
    QVERIFY(Fonts::hasRounded());
    QVERIFY(QFontInfo(Fonts::rounded(11)).family().startsWith(QLatin1String("Quicksand")));
}

void TestFonts::weightsPickTheirFace_data()
{
    QTest::addColumn<int>("weight");
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("bold");
    QTest::newRow("regular") << int(QFont::Normal) << "Quicksand" << false;
    // Medium is picked by a family name of its own with bold off, while semibold and bold share
    // the plain family with bold on.
    QTest::newRow("medium") << int(QFont::Medium) << "Quicksand Medium" << false;
    QTest::newRow("semibold takes the bold face") << int(QFont::DemiBold) << "Quicksand" << true;
    QTest::newRow("bold") << int(QFont::Bold) << "Quicksand" << true;
}

void TestFonts::weightsPickTheirFace()
{
    QFETCH(int, weight);
    QFETCH(QString, family);
    QFETCH(bool, bold);
    // Registering again here lets this test run on its own.
    Fonts::registerRounded();
    const QFont f = Fonts::rounded(13, QFont::Weight(weight));
    QCOMPARE(f.family(), family);
    QCOMPARE(f.bold(), bold);
}

void TestFonts::sizesAreLayoutPoints()
{
    Fonts::registerRounded();
    const QFont f = Fonts::rounded(13);
    // 13 layout points are 13 pixels, whatever the screen's DPI.
    QCOMPARE(qRound(f.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72.0), 13);
    QCOMPARE(QFontInfo(f).pixelSize(), 13);
}

void TestFonts::missingFolderFallsBackToTheDefaultFont()
{
    QVERIFY(!Fonts::registerRounded(QStringLiteral("/nonexistent/fonts")));
    QVERIFY(!Fonts::hasRounded());
    const QFont f = Fonts::rounded(11, QFont::Bold);
    // The fallback changes the family only; weight and pixel size are still honoured.
    QCOMPARE(f.family(), QGuiApplication::font().family());
    QVERIFY(f.bold());
    QCOMPARE(QFontInfo(f).pixelSize(), 11);
}

QTEST_MAIN(TestFonts)
#include "tst_fonts.moc"
