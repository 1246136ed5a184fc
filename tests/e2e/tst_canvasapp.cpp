// The canvas tool in the real application under Xvfb, used with real keys
// and the mouse (xdotool): items added from the tool strip, texts typed and
// pasted, a shape dragged, a picture chosen in the file dialog; what is
// checked is the canvas file on disk and, for a picture, the screen.
#include "ProcessGuard.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

bool xdotool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(30'000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString xdotoolOutput(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(30'000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString panelWindow()
{
    return xdotoolOutput({"search", "--onlyvisible", "--classname", "tindelle"}).section(u'\n', -1);
}

// Where things are in the panel (its own coordinates, at the size the panel
// opens in on this screen): tool strip buttons, and the middle of the
// canvas, where new items are placed.
constexpr int kStripY = 45;
constexpr int kPictureButtonX = 20;
constexpr int kRectButtonX = 41;
constexpr int kTextButtonX = 166;
constexpr int kCanvasMiddleX = 115;
constexpr int kCanvasMiddleY = 150;

} // namespace

class TestCanvasApp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void everydaySequences_data();
    void everydaySequences();
    void cleanupTestCase();

private:
    QJsonArray items() const;
    bool click(int x, int y) const;
    // The panel's pixels around (x, y) that are not of `colour`, as the
    // screen shows them; empty when all are.
    QString strayPixels(int x, int y, QColor colour) const;

    QTemporaryDir m_data;
    QTemporaryDir m_outside; // files the user picks
    std::unique_ptr<QProcess> m_app;
    QString m_window;
};

QJsonArray TestCanvasApp::items() const
{
    const QDir folder(m_data.filePath(QStringLiteral("Canvas")));
    const QStringList files = folder.entryList({QStringLiteral("*.json")}, QDir::Files);
    if (files.size() != 1)
        return {};
    QFile file(folder.filePath(files.first()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("items")).toArray();
}

bool TestCanvasApp::click(int x, int y) const
{
    return xdotool({"mousemove", "--window", m_window, QString::number(x), QString::number(y), "click", "1"});
}

QString TestCanvasApp::strayPixels(int x, int y, QColor colour) const
{
    // "Position: 1043,0 (screen: 0)"
    const QString geometry = xdotoolOutput({"getwindowgeometry", m_window});
    const QString at = geometry.section(QLatin1String("Position: "), 1).section(u' ', 0, 0);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (at.isEmpty() || !screen)
        return QStringLiteral("no panel on screen");
    constexpr int kSide = 9;
    const int left = at.section(u',', 0, 0).toInt() + x - kSide / 2;
    const int top = at.section(u',', 1, 1).toInt() + y - kSide / 2;
    const QImage seen = screen->grabWindow(0, left, top, kSide, kSide).toImage();
    if (seen.size() != QSize(kSide, kSide))
        return QStringLiteral("no picture of the screen");
    for (int j = 0; j < kSide; ++j) {
        for (int i = 0; i < kSide; ++i) {
            const QColor c = seen.pixelColor(i, j);
            if (std::abs(c.red() - colour.red()) > 8 || std::abs(c.green() - colour.green()) > 8
                || std::abs(c.blue() - colour.blue()) > 8)
                return QStringLiteral("%1 at %2, %3").arg(c.name()).arg(x - kSide / 2 + i).arg(y - kSide / 2 + j);
        }
    }
    return {};
}

void TestCanvasApp::initTestCase()
{
    QVERIFY(m_data.isValid());
    QVERIFY(m_outside.isValid());
    const QString suite =
        qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/tindelle/com.quorvel.Tindelle.tests.json");
    QVERIFY(QDir().mkpath(QFileInfo(suite).absolutePath()));
    {
        QFile prefs(suite);
        QVERIFY(prefs.open(QIODevice::WriteOnly));
        prefs.write(QJsonDocument(QJsonObject {{"tool", "canvas"}}).toJson());
    }
    m_app = std::make_unique<QProcess>();
    m_app->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_app->start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", m_data.path(), "--open"});
    QVERIFY(m_app->waitForStarted(10'000));
    QElapsedTimer waited;
    waited.start();
    while (m_window.isEmpty() && waited.elapsed() < 60'000) {
        m_window = panelWindow();
        if (m_window.isEmpty())
            QTest::qWait(200);
    }
    QVERIFY2(!m_window.isEmpty(), "no panel came up");
    // Until the panel has finished sliding open and stays where it is: a
    // click before that can miss its button on a busy machine.
    QString geometry;
    for (waited.restart(); waited.elapsed() < 30'000;) {
        QTest::qWait(500);
        const QString now = xdotoolOutput({"getwindowgeometry", m_window});
        if (!now.isEmpty() && now == geometry)
            break;
        geometry = now;
    }
    QTest::qWait(1000);
}

void TestCanvasApp::everydaySequences_data()
{
    // Steps: "add text", "add rect", "picture:…" (a file of m_outside
    // chosen in the file dialog), "type:…", "paste:…" (the clipboard set to
    // that text, then Ctrl+V), "key:…", "drag:dx,dy" (from the canvas's
    // middle, panel pixels).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("text"); // of the newest item; empty: not checked
    QTest::addColumn<bool>("moved");   // the newest item went right and down, same size
    QTest::addColumn<QColor>("shown"); // on screen at the canvas's middle; invalid: not checked
    QTest::newRow("two lines, the break pasted")
        << QStringList {"add text", "type:Hello", "paste:\n", "type:second", "key:Return"}
        << QStringLiteral("Hello\nsecond") << false << QColor();
    QTest::newRow("emoji typed") << QStringList {"add text", "type:Hi \xF0\x9F\x98\x80 \xE2\x98\x95", "key:Return"}
                                 << QString::fromUtf8("Hi \xF0\x9F\x98\x80 \xE2\x98\x95") << false << QColor();
    QTest::newRow("a deletion undone") << QStringList {"add text",      "type:Draft", "key:BackSpace",
                                                       "key:BackSpace", "key:ctrl+z", "key:Return"}
                                       << QStringLiteral("Draft") << false << QColor();
    QTest::newRow("rectangle dragged") << QStringList {"add rect", "drag:30,20"} << QString() << true << QColor();
    // A flat picture as ImageMagick and PNG optimisers write it, a 1-bit
    // palette, shown far smaller than its own size.
    QTest::newRow("flat picture shown small")
        << QStringList {"picture:flat.png"} << QString() << false << QColor(0xd0, 0x20, 0x20);
}

void TestCanvasApp::everydaySequences()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, text);
    QFETCH(bool, moved);
    QFETCH(QColor, shown);
    const qsizetype before = items().size();
    QJsonObject added;
    for (const QString& step : steps) {
        if (step == QLatin1String("add text") || step == QLatin1String("add rect")) {
            QVERIFY(click(step == QLatin1String("add text") ? kTextButtonX : kRectButtonX, kStripY));
            QTRY_COMPARE_WITH_TIMEOUT(items().size(), before + 1, 20'000);
            added = items().last().toObject();
        } else if (step.startsWith(QLatin1String("picture:"))) {
            const QString path = m_outside.filePath(step.mid(8));
            if (!QFileInfo::exists(path)) {
                QImage flat(1200, 720, QImage::Format_Mono);
                flat.setColorTable({qRgb(0, 0, 0), shown.rgb()});
                flat.fill(1);
                QVERIFY(flat.save(path, "png"));
            }
            QVERIFY(click(kPictureButtonX, kStripY));
            QString dialog;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    dialog = xdotoolOutput({"search", "--onlyvisible", "--name", "Choose a picture"});
                    return !dialog.isEmpty();
                },
                20'000));
            // No window manager here to hand the new window the keyboard.
            QVERIFY(xdotool({"windowfocus", "--sync", dialog.section(u'\n', -1)}));
            QVERIFY(xdotool({"type", "--delay", "20", "--", path}));
            QVERIFY(xdotool({"key", "Return"}));
            QTRY_COMPARE_WITH_TIMEOUT(items().size(), before + 1, 20'000);
            added = items().last().toObject();
            QCOMPARE(added.value(QLatin1String("kind")).toString(), QStringLiteral("image"));
            // Kept as it came: a palette of 1 bit.
            QFile stored(m_data.filePath(QStringLiteral("Canvas/") + added.value(QLatin1String("image")).toString()));
            QVERIFY(stored.open(QIODevice::ReadOnly));
            QCOMPARE(stored.read(26).mid(24), QByteArray("\x01\x03", 2));
        } else if (step.startsWith(QLatin1String("type:"))) {
            QVERIFY(xdotool({"type", "--delay", "40", "--", step.mid(5)}));
        } else if (step.startsWith(QLatin1String("paste:"))) {
            QGuiApplication::clipboard()->setText(step.mid(6));
            QVERIFY(xdotool({"key", "ctrl+v"}));
            // The clipboard is this program's: it answers while it waits.
            QTest::qWait(500);
        } else if (step.startsWith(QLatin1String("key:"))) {
            QVERIFY(xdotool({"key", step.mid(4)}));
        } else if (step.startsWith(QLatin1String("drag:"))) {
            const int dx = step.mid(5).section(u',', 0, 0).toInt();
            const int dy = step.mid(5).section(u',', 1, 1).toInt();
            QVERIFY(xdotool({"mousemove", "--window", m_window, QString::number(kCanvasMiddleX),
                             QString::number(kCanvasMiddleY), "mousedown", "1"}));
            // In steps, as a hand moves.
            for (int i = 1; i <= 5; ++i)
                QVERIFY(xdotool({"mousemove", "--window", m_window, QString::number(kCanvasMiddleX + dx * i / 5),
                                 QString::number(kCanvasMiddleY + dy * i / 5)}));
            QVERIFY(xdotool({"mouseup", "1"}));
        } else {
            QFAIL(qPrintable(step));
        }
    }
    const auto newest = [&] { return items().isEmpty() ? QJsonObject() : items().last().toObject(); };
    if (!text.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(newest().value(QLatin1String("text")).toString(), text, 20'000);
    if (moved) {
        QTRY_VERIFY_WITH_TIMEOUT(newest().value(QLatin1String("x")).toDouble() > added.value("x").toDouble() + 50,
                                 20'000);
        const QJsonObject now = newest();
        QCOMPARE(now.value("id"), added.value("id"));
        QVERIFY(now.value("y").toDouble() > added.value("y").toDouble() + 30);
        QCOMPARE(now.value("w").toDouble(), added.value("w").toDouble());
        QCOMPARE(now.value("h").toDouble(), added.value("h").toDouble());
    }
    if (shown.isValid()) {
        // Drawn once its copy is decoded, on a worker.
        QString stray;
        const bool same = QTest::qWaitFor(
            [&] {
                stray = strayPixels(kCanvasMiddleX, kCanvasMiddleY, shown);
                return stray.isEmpty();
            },
            20'000);
        QVERIFY2(same, qPrintable(stray));
    }
    QCOMPARE(items().size(), before + 1);
}

void TestCanvasApp::cleanupTestCase()
{
    // Asked to quit, killed when it won't.
    if (m_app) {
        [[maybe_unused]] const auto ended = endedOnLeaving(*m_app);
    }
}

QTEST_MAIN(TestCanvasApp)
#include "tst_canvasapp.moc"
