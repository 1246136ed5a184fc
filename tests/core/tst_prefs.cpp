/*
 * Drives Prefs against a JSON file in a throwaway folder, in both directions: what stored values
 * turn into when read, and what a setter saves and signals. The tests that need storage build a
 * Defaults on the file first and then a Prefs over it. Saved values are mostly checked through a
 * second Defaults on the same path, which sees what has reached the disk and not what the first
 * one holds in memory. The tone colours need no file.
 */
#include "core/DefaultsFollower.h"
#include "core/Prefs.h"
#include "platform/Defaults.h"

#include <QJsonValue>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(QJsonValue)

class TestPrefs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loading_data();
    void loading();
    void panelSize_data();
    void panelSize();
    void setWritesEvenWhenUnchanged();
    void darkModeAbsentRemovesKey();
    void valuesKeepTheirTypeAcrossRuns();
    void toneColours_data();
    void toneColours();
    void choicesMadeElsewhereAreTold();
};

void TestPrefs::loading_data()
{
    QTest::addColumn<QJsonValue>("tool");
    QTest::addColumn<QJsonValue>("tone");
    QTest::addColumn<QJsonValue>("dark");
    QTest::addColumn<Tool>("expectedTool");
    QTest::addColumn<Tone>("expectedTone");
    QTest::addColumn<int>("expectedDark"); // -1 absent

    // Undefined and not null: a QJsonObject leaves out a key given an undefined value, but would
    // store a null.
    const QJsonValue missing(QJsonValue::Undefined);
    QTest::newRow("defaults") << missing << missing << missing << Tool::calendar << Tone::blush << -1;
    QTest::newRow("stored values") << QJsonValue("sheet") << QJsonValue("mint") << QJsonValue(true)
                                   << Tool::sheet << Tone::mint << 1;
    QTest::newRow("capitalised tool is unknown") << QJsonValue("Sheet") << missing << missing
                                                 << Tool::calendar << Tone::blush << -1;
    QTest::newRow("unknown tone") << missing << QJsonValue("teal") << missing << Tool::calendar << Tone::blush << -1;
    QTest::newRow("dark mode as text follows the system")
        << missing << missing << QJsonValue("true") << Tool::calendar << Tone::blush << -1;
    // Nothing is converted: 4 is no tool, false is no tone and 1 is not true, so each key falls
    // back on its own.
    QTest::newRow("wrong types") << QJsonValue(4) << QJsonValue(false) << QJsonValue(1)
                                 << Tool::calendar << Tone::blush << -1;
    QTest::newRow("dark false") << missing << missing << QJsonValue(false) << Tool::calendar << Tone::blush << 0;
}

void TestPrefs::loading()
{
    QFETCH(QJsonValue, tool);
    QFETCH(QJsonValue, tone);
    QFETCH(QJsonValue, dark);
    QTemporaryDir dir;
    Defaults d(dir.filePath(QStringLiteral("suite.json")));
    d.setValue(QStringLiteral("tool"), tool);
    d.setValue(QStringLiteral("tone"), tone);
    d.setValue(QStringLiteral("darkMode"), dark);
    Prefs prefs(d);
    QTEST(prefs.tool(), "expectedTool");
    QTEST(prefs.tone(), "expectedTone");
    QFETCH(int, expectedDark);
    // Folds the optional into one number so that its three states fit a column: absent is -1,
    // false 0 and true 1.
    QCOMPARE(prefs.darkMode().has_value() ? int(*prefs.darkMode()) : -1, expectedDark);
}

void TestPrefs::panelSize_data()
{
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("h");
    QTest::addColumn<QSizeF>("expected");
    // One unusable side drops the pair: 450 would be a valid height, yet the result is 230 by 280,
    // not 230 by 450.
    QTest::newRow("missing width") << 0.0 << 450.0 << QSizeF(230, 280);
    QTest::newRow("rounds into the limits") << 229.6 << 300.4 << QSizeF(230, 300);
    QTest::newRow("clamps the top") << 400.4 << 500.0 << QSizeF(400, 480);
    // 250.5 gives 251 and 280.5 gives 281; rounding halves to the even number would give 250 and
    // 280.
    QTest::newRow("halves away from zero") << 250.5 << 280.5 << QSizeF(251, 281);
    QTest::newRow("negative height") << 300.0 << -1.0 << QSizeF(230, 280);
    QTest::newRow("not a number") << qQNaN() << 300.0 << QSizeF(230, 280);
}

void TestPrefs::panelSize()
{
    QFETCH(double, w);
    QFETCH(double, h);
    QTemporaryDir dir;
    Defaults d(dir.filePath(QStringLiteral("suite.json")));
    // NaN is the one value unequal to itself, and JSON cannot hold it. The "not a number" row
    // therefore leaves the width out.
    if (w == w)
        d.setValue(QStringLiteral("panelWidth"), w);
    d.setValue(QStringLiteral("panelHeight"), h);
    QTEST(Prefs(d).panelSize(), "expected");
}

// A setter saves its value even when it equals the current one, but signals only a real change.
// With nothing stored the tool is calendar already, so setting calendar gives no signal and still
// puts the key in the file.
void TestPrefs::setWritesEvenWhenUnchanged()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("suite.json"));
    Defaults d(path);
    Prefs prefs(d);
    QSignalSpy spy(&prefs, &Prefs::toolChanged);
    prefs.setTool(Tool::calendar);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(Defaults(path).stringValue(QStringLiteral("tool")), QStringLiteral("calendar"));
    prefs.setTool(Tool::notes);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(Defaults(path).stringValue(QStringLiteral("tool")), QStringLiteral("notes"));
}

// Following the system is saved as no key at all. The key has to go and not turn into false,
// because a stored false is read back as a choice of its own.
void TestPrefs::darkModeAbsentRemovesKey()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("suite.json"));
    Defaults d(path);
    Prefs prefs(d);
    prefs.setDarkMode(true);
    QCOMPARE(Defaults(path).boolValue(QStringLiteral("darkMode")), std::optional<bool>(true));
    prefs.setDarkMode(std::nullopt);
    QVERIFY(!Defaults(path).contains(QStringLiteral("darkMode")));
}

void TestPrefs::valuesKeepTheirTypeAcrossRuns()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("suite.json"));
    {
        // Both objects end with this block, so the file is opened below as a new run would find
        // it.
        Defaults d(path);
        Prefs prefs(d);
        prefs.setDarkMode(false);
        prefs.setPanelSize({312, 407});
        prefs.setTone(Tone::indigo);
    }
    Defaults d(path);
    // Looks at the raw JSON type, since a dark mode saved as text would be read as no choice.
    QVERIFY(d.value(QStringLiteral("darkMode")).isBool());
    QVERIFY(d.value(QStringLiteral("panelWidth")).isDouble());
    Prefs again(d);
    QCOMPARE(again.darkMode(), std::optional<bool>(false));
    QCOMPARE(again.panelSize(), QSizeF(312, 407));
    QCOMPARE(again.tone(), Tone::indigo);
}

void TestPrefs::toneColours_data()
{
    QTest::addColumn<Tone>("tone");
    QTest::addColumn<ColorScheme>("scheme");
    QTest::addColumn<QString>("accentHex");
    QTest::addColumn<QColor>("on");
    const QColor white(Qt::white);
    // Black at 85 percent: comparing colours compares their alpha too.
    const QColor ink = QColor::fromRgbF(0, 0, 0, 0.85f);
    QTest::newRow("indigo light") << Tone::indigo << ColorScheme::light << "#4b4fc4" << white;
    QTest::newRow("indigo dark") << Tone::indigo << ColorScheme::dark << "#9ea4ff" << ink;
    QTest::newRow("citrus light is dark ink") << Tone::citrus << ColorScheme::light << "#e3b800" << ink;
    QTest::newRow("blush light") << Tone::blush << ColorScheme::light << "#d9577e" << white;
    QTest::newRow("graphite dark") << Tone::graphite << ColorScheme::dark << "#d0d2da" << ink;
    QTest::newRow("tangerine light") << Tone::tangerine << ColorScheme::light << "#d9680d" << white;
    QTest::newRow("mint dark") << Tone::mint << ColorScheme::dark << "#3fd9ac" << ink;
}

void TestPrefs::toneColours()
{
    QFETCH(Tone, tone);
    QFETCH(ColorScheme, scheme);
    // name() gives lower-case hex without the alpha, hence the spelling in the rows.
    QTEST(accent(tone, scheme).name(), "accentHex");
    QTEST(onAccent(tone, scheme), "on");
}

// The file edited by hand while Tindelle runs: the panel follows what changed
// there, and hears of nothing else.
void TestPrefs::choicesMadeElsewhereAreTold()
{
    QTemporaryDir dir;
    Defaults d(dir.filePath(QStringLiteral("suite.json")));
    followOutsideWrites(d);
    Prefs prefs(d);
    prefs.setTool(Tool::notes);
    prefs.setPanelSize({300, 400});
    // The spies are made after the setters above, whose own signals would otherwise be counted.
    QSignalSpy toolChanged(&prefs, &Prefs::toolChanged);
    QSignalSpy sizeChanged(&prefs, &Prefs::panelSizeChanged);
    QSignalSpy toneChanged(&prefs, &Prefs::toneChanged);
    // Just the tool differs from what is held: 300 by 400 was set above, and blush is the tone
    // when none is stored. Signalling each key found in the file would fail the two zero counts.
    const QByteArray theirs = R"({"tool": "sheet", "panelWidth": 300, "panelHeight": 400, "tone": "blush"})";
    d.takeOutsideVersion(SafeFile::ReadResult {theirs}, FileStamp {});
    QCOMPARE(prefs.tool(), Tool::sheet);
    QCOMPARE(toolChanged.size(), 1);
    QCOMPARE(sizeChanged.size(), 0);
    QCOMPARE(toneChanged.size(), 0);
}

QTEST_GUILESS_MAIN(TestPrefs)
#include "tst_prefs.moc"
