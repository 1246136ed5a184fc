/*
 * Runs the sheet's file commands (open, export, drop, delete, import at launch) through a real
 * view and store, then checks the sheets, the written files and the alerts that come out. init()
 * builds a fixture and a TrayPanelController for each test, and cleanup() takes them down again;
 * three tests make a fixture of their own instead. Dialog answers lie in Storage::defaults(), so a
 * test has to put them there before it gives the command. Alerts and delete questions land in
 * lists on the fixture, and two tests go past those to the real message boxes. Drops, launch
 * imports and changes made on disk finish later than the call that starts them, so their results
 * are waited for.
 */
#include "SheetToolsFixture.h"

#include "app/TrayPanelController.h"
#include "core/Storage.h"
#include "support/QuickSettling.h"

#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

namespace {

// A file that can't be opened reads as empty, just like one with nothing in it, so a missing
// export shows up as a failed comparison of texts.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    // The file is closed when this object goes out of scope, so all bytes have left its buffer
    // before the caller hands the path on. A failed open or a short write gives a null string,
    // which callers can test with isEmpty().
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

QAction* titleMenuAction(SheetView& view, QMenu& menu, const QString& text)
{
    // The view fills the menu from its present state, so a menu is filled once, right before its
    // action is used. The text is compared whole: a title's "…" has to be the single ellipsis
    // character, not three dots.
    view.fillTitleMenu(menu);
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Drops URLs on the view as the platform would and says whether it took them.
bool drop(SheetView& view, const QList<QUrl>& urls)
{
    // Lives only until this function returns, so the view has to take the addresses out of it
    // while it handles the two events.
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = view.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&view, &enter);
    // A widget that refuses the enter event gets no drop from the platform either, so the drop is
    // not sent.
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&view, &dropped);
    // Tells only that the view took the drop. The file may still be loading, which is why callers
    // wait for the new sheet or the alert.
    return dropped.isAccepted();
}

// Answers the next modal message box by clicking the button with that text,
// and reports what it showed.
struct BoxAnswer {
    QString windowTitle;
    QString text;
    QString informative;
    QStringList buttons;
};
// Has to be called before the box opens. Showing the box blocks the caller, and the zero timer
// then fires in the box's own event loop. The timer writes through a reference, so the answer has
// to outlive the box.
void answerNextBox(const QString& button, BoxAnswer& seen)
{
    QTimer::singleShot(0, [button, &seen] {
        // If something other than a message box is up, or nothing at all, the answer stays empty
        // and the caller's comparisons fail.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.windowTitle = box->windowTitle();
        seen.text = box->text();
        seen.informative = box->informativeText();
        // The loop goes on after the click, so buttons listed behind the clicked one are recorded
        // too.
        for (QAbstractButton* b : box->buttons()) {
            seen.buttons << b->text();
            if (b->text() == button)
                b->click();
        }
    });
}

} // namespace

// The file commands with the panel's real dialog services, answered in this
// test run from "testOpenFile", "testSaveFile" and "testSaveFormat".
class TestSheetFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Comes before the clear below: a failed check leaves init() here, so settings outside a
        // test run are not wiped.
        QVERIFY(Storage::isTesting());
        Storage::defaults().clear();
        // With false the fixture brings no panel of its own, as withoutAPanelNothingHappens also
        // uses it, which leaves the model's panel to be set below.
        m_tools = std::make_unique<SheetToolsFixture>(false);
        // Made after the tools because it is built on their model. The factory gives a plain
        // widget for whichever tool is asked for; these tests need the controller's dialogs, not
        // its tools.
        m_controller = std::make_unique<TrayPanelController>(
            m_tools->model, [](Tool, AppModel&, QWidget* parent) { return new QWidget(parent); });
        m_tools->model.panel = m_controller.get();
    }
    void cleanup()
    {
        // The tools go first, while the controller that model.panel points at still exists.
        m_tools.reset();
        m_controller.reset();
        Storage::defaults().clear();
    }

    void titleMenuOpensTheChosenFile()
    {
        SheetToolsFixture& f = *m_tools;
        const QString path = writeFile(f.dir.filePath("Prices.csv"), "name,price\ntea,3\n");
        Storage::defaults().setValue("testOpenFile", path);
        // Leaves "pending" typed in the bar but not confirmed, so opening a file has an unfinished
        // edit to deal with.
        f.clickCell("C3");
        f.clickBar();
        QTest::keyClicks(f.bar()->field(), "pending");
        const QUuid before = f.store().currentID();
        QMenu menu;
        titleMenuAction(*f.view, menu, "Open CSV File…")->trigger();
        QVERIFY(f.store().currentID() != before);
        // The sheet takes the file's name without its ending. B2 is the second field of the second
        // line, so "tea,3" puts 3 there, and the selection goes from C3 back to A1.
        QCOMPARE(f.store().current().name, QString("Prices"));
        QCOMPARE(f.store().raw("B2"), QString("3"));
        QCOMPARE(f.state().selected(), QString("A1"));
        QCOMPARE(f.view->titleMenu()->title(), QString("Prices"));
        QVERIFY(f.alerts.isEmpty());
        // The edit under way went into the sheet that was current.
        f.store().setCurrentID(before);
        QCOMPARE(f.store().raw("C3"), QString("pending"));
    }

    void openAlerts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("newSheet");
        // The grid has 100 rows, so 50 of these 150 lines find no place. The sheet is still made,
        // and the alert comes on top of it.
        QTest::newRow("150 rows: the sheet opens, then the cut-off alert")
            << QByteArray("x\n").repeated(150) << "Only part of the file fits" << true;
        // The length is given because the bytes contain zeros: without it the array would end at
        // the first zero, after four bytes.
        QTest::newRow("a binary file: couldn't be opened")
            << QByteArray("PK\x03\x04\0\0", 6) << "That file couldn't be opened" << false;
        // Plain letters with nothing binary about them, so what is tried here is the size alone.
        QTest::newRow("past the size limit: couldn't be opened")
            << QByteArray(2'000'001, 'a') << "That file couldn't be opened" << false;
    }
    void openAlerts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, title);
        QFETCH(bool, newSheet);
        SheetToolsFixture& f = *m_tools;
        Storage::defaults().setValue("testOpenFile", writeFile(f.dir.filePath("in.csv"), bytes));
        // A cell other than A1, so that a selection reset by a new sheet can be told from one left
        // alone by a refused file.
        f.clickCell("D4");
        const qsizetype sheets = f.store().sheets().size();
        // Opening through the dialog is done when this returns, so the checks below need no
        // waiting.
        f.files()->chooseCSV();
        QCOMPARE(f.alerts.size(), 1);
        QCOMPARE(f.alerts.first().title, title);
        QCOMPARE(f.store().sheets().size(), sheets + (newSheet ? 1 : 0));
        QCOMPARE(f.state().selected(), QString(newSheet ? "A1" : "D4"));
        // The flags that asked for the alert are down again once it has been shown.
        QVERIFY(!f.state().openFailed && !f.state().openCutOff);
    }

    void exportWritesTheChosenFormat_data()
    {
        QTest::addColumn<QJsonValue>("format");
        QTest::addColumn<QByteArray>("text");
        // The number is the place in the list of formats: 0 is CSV and 1 is tab-separated, so 9
        // and -3 lie outside it at either end and fall back to the first. Lines end in CR LF; the
        // expected texts leave out the last line end because the test trims what it reads.
        QTest::newRow("CSV") << QJsonValue(0) << QByteArray("a,b\r\n1,2");
        QTest::newRow("tab-separated") << QJsonValue(1) << QByteArray("a\tb\r\n1\t2");
        QTest::newRow("a format past the list writes CSV") << QJsonValue(9) << QByteArray("a,b\r\n1,2");
        QTest::newRow("a negative format writes CSV") << QJsonValue(-3) << QByteArray("a,b\r\n1,2");
    }
    void exportWritesTheChosenFormat()
    {
        QFETCH(QJsonValue, format);
        QFETCH(QByteArray, text);
        SheetToolsFixture& f = *m_tools;
        f.view->state().newSheet();
        f.store().set("A1", "a");
        f.store().set("B1", "b");
        f.store().set("A2", "1");
        f.state().select("A1"); // the draft follows what was just stored
        f.clickCell("B2");
        f.clickBar();
        QTest::keyClicks(f.bar()->field(), "2"); // committed before the export
        // The CSV rows write to a name ending in .tsv as well, so the content has to follow the
        // chosen format and not the ending.
        const QString out = f.dir.filePath("out.tsv");
        Storage::defaults().setValue("testSaveFile", out);
        Storage::defaults().setValue("testSaveFormat", format);
        QMenu menu;
        titleMenuAction(*f.view, menu, "Export Sheet…")->trigger();
        QCOMPARE(readFile(out).trimmed(), text);
        QVERIFY(f.alerts.isEmpty());
    }

    void exportFailureAlert()
    {
        SheetToolsFixture& f = *m_tools;
        // The folders don't exist, so the file can't be created.
        Storage::defaults().setValue("testSaveFile", f.dir.filePath("missing/folder/out.csv"));
        f.files()->exportSheet();
        QCOMPARE(f.alerts, (QList<Alert> {{"The sheet couldn't be saved there", {}}}));
        QVERIFY(!f.state().exportFailed);
    }

    void cancelledDialogsDoNothing()
    {
        SheetToolsFixture& f = *m_tools;
        // One timer for each dialog, started before the command: the call blocks while its dialog
        // is open, so nothing after it could close the dialog.
        const qsizetype sheets = f.store().sheets().size();
        // No answer keys: the real dialogs would show; answer them with Cancel.
        QTimer::singleShot(0, [] {
            if (QWidget* dialog = QApplication::activeModalWidget())
                dialog->close();
        });
        f.files()->chooseCSV();
        QTimer::singleShot(0, [] {
            if (QWidget* dialog = QApplication::activeModalWidget())
                dialog->close();
        });
        f.files()->exportSheet();
        QCOMPARE(f.store().sheets().size(), sheets);
        QVERIFY(f.alerts.isEmpty());
    }

    void dialogsAreAskedTheRightThings()
    {
        // This fixture's own panel records what it is asked for instead of showing a dialog.
        SheetToolsFixture f;
        f.store().rename("Q1/Q2: plan");
        f.files()->exportSheet();
        // The offered name goes into a file name, so the slash and the colon each become a dash:
        // "Q1/Q2: plan" turns into "Q1-Q2- plan".
        QCOMPARE(f.panel.offeredName, QString("Q1-Q2- plan"));
        QCOMPARE(f.panel.offeredFormats,
                 (QList<SaveFormat> {{"CSV, for Excel, Numbers and Google Sheets (.csv)", "csv"},
                                     {"Tab-Separated Text (.tsv)", "tsv"}}));
        f.files()->chooseCSV();
        QCOMPARE(f.panel.openExtensions, (QStringList {"csv", "tsv", "txt"}));
        QCOMPARE(f.panel.openMessage, QString("Choose a CSV or tab-separated file to view in Tindelle"));
        QVERIFY(f.alerts.isEmpty());
    }

    void withoutAPanelNothingHappens()
    {
        SheetToolsFixture f(false);
        const QString path = writeFile(f.dir.filePath("x.csv"), "1\n");
        // Both answers are in place, so the missing panel is the one thing that keeps the commands
        // from going through.
        Storage::defaults().setValue("testOpenFile", path);
        Storage::defaults().setValue("testSaveFile", f.dir.filePath("out.csv"));
        const qsizetype sheets = f.store().sheets().size();
        f.files()->chooseCSV();
        f.files()->exportSheet();
        QCOMPARE(f.store().sheets().size(), sheets);
        QVERIFY(!QFile::exists(f.dir.filePath("out.csv")));
        QVERIFY(f.alerts.isEmpty());
    }

    void deleteAsksFirst()
    {
        SheetToolsFixture& f = *m_tools;
        f.view->state().newSheet();
        f.store().rename("Q1/Q2");
        f.clickCell("B2");
        // Stands for the answer to the question: first no, then yes further down.
        f.confirm = false;
        QMenu menu;
        titleMenuAction(*f.view, menu, "Delete Sheet…")->trigger();
        // The question shows the name as it is, slash included, unlike the name offered for an
        // export.
        QCOMPARE(f.questions, (QList<Alert> {{"Delete \u201cQ1/Q2\u201d?", "This can't be undone."}}));
        QCOMPARE(f.store().sheets().size(), 2);
        QVERIFY(!f.state().confirmDelete);
        f.confirm = true;
        f.files()->askDelete();
        QCOMPARE(f.store().sheets().size(), 1);
        // With the current sheet gone, the selection starts over at A1 and the title shows the
        // sheet that is now current.
        QCOMPARE(f.state().selected(), QString("A1"));
        QCOMPARE(f.view->titleMenu()->title(), f.store().current().name);
    }

    // A spreadsheet's "Unicode Text" export and a marked UTF-8 file with one
    // Windows byte, opened from the menu or dropped: the mark never shows.
    void encodedFilesOpen_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("dropped");
        // Ten characters of two bytes each, so 20 bytes after the mark; the length is given
        // because every second byte is zero. Little-endian puts the low byte first, so "é"
        // (U+00E9) is E9 00 here and 00 E9 in the big-endian text below.
        const QByteArray le = QByteArray("\xff\xfe") + QByteArray("N\0a\0m\0e\0\t\0C\0a\0f\0\xe9\0\n\0", 20);
        const QByteArray be = QByteArray("\xfe\xff") + QByteArray("\0N\0a\0m\0e\0\t\0C\0a\0f\0\xe9\0\n", 20);
        // In UTF-8 the byte E9 opens a sequence of three bytes, but a line end follows it, so the
        // text is not valid UTF-8 in spite of its mark. The test expects that byte to be read as
        // "é".
        const QByteArray marked("\xef\xbb\xbfName\tCaf\xe9\n");
        QTest::newRow("UTF-16 little-endian, opened") << le << false;
        QTest::newRow("UTF-16 little-endian, dropped") << le << true;
        QTest::newRow("UTF-16 big-endian, opened") << be << false;
        QTest::newRow("UTF-16 big-endian, dropped") << be << true;
        QTest::newRow("marked UTF-8 with a stray byte, opened") << marked << false;
        QTest::newRow("marked UTF-8 with a stray byte, dropped") << marked << true;
    }
    void encodedFilesOpen()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, dropped);
        SheetToolsFixture& f = *m_tools;
        // The ending .txt names no separator. "Name" and "Café" reach A1 and B1 only if the tab is
        // recognised from the content.
        const QString path = writeFile(f.dir.filePath("Export.txt"), bytes);
        const qsizetype sheets = f.store().sheets().size();
        if (dropped) {
            QVERIFY(drop(*f.view, {QUrl::fromLocalFile(path)}));
        } else {
            Storage::defaults().setValue("testOpenFile", path);
            f.files()->chooseCSV();
        }
        QTRY_COMPARE(f.store().sheets().size(), sheets + 1);
        QCOMPARE(f.store().raw("A1"), QString("Name"));
        QCOMPARE(f.store().raw("B1"), QString("Café"));
        QVERIFY(f.alerts.isEmpty());
    }

    // A file handed over at launch is told as an open would tell it, also
    // when the tool is made only afterwards.
    void launchImportIsTold_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("toolShown");
        QTest::addColumn<QString>("title");
        QTest::newRow("refused, tool shown")
            << QByteArray("PK\x03\x04\0\0", 6) << true << "That file couldn't be opened";
        QTest::newRow("refused, tool made later")
            << QByteArray("PK\x03\x04\0\0", 6) << false << "That file couldn't be opened";
        QTest::newRow("cut off") << QByteArray("x\n").repeated(150) << true << "Only part of the file fits";
        QTest::newRow("whole: nothing to tell") << QByteArray("a,b\n") << true << QString();
    }
    void launchImportIsTold()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, toolShown);
        QFETCH(QString, title);
        SheetToolsFixture& f = *m_tools;
        const QString path = writeFile(f.dir.filePath("in.csv"), bytes);
        // Without a view nobody can be told yet, so the outcome has to be held until one is made.
        if (!toolShown)
            f.view.reset();
        f.store().importAndTell(path);
        if (!toolShown) {
            // Time for the import to end while there is no view; nothing may be reported in that
            // time.
            QTest::qWait(50);
            QVERIFY(f.alerts.isEmpty());
            f.view = std::make_unique<SheetView>(f.model);
            // A new view doesn't know the recording list. The sink is set before the event loop
            // runs again, so an alert that arrives through the loop lands in the list.
            f.files()->setAlertSink([&f](const Alert& a) { f.alerts << a; });
        }
        if (title.isEmpty()) {
            // There is no event to wait for when nothing should happen, so a fixed time has to do.
            QTest::qWait(100);
            QVERIFY(f.alerts.isEmpty());
            return;
        }
        QTRY_COMPARE(f.alerts.size(), 1);
        QCOMPARE(f.alerts.constFirst().title, title);
        // A second telling would come a little later than the first; this wait gives it the chance
        // to show.
        QTest::qWait(100);
        QCOMPARE(f.alerts.size(), 1);
    }

    void dropOpensOnlyTheFirstFile()
    {
        SheetToolsFixture& f = *m_tools;
        const QString one = writeFile(f.dir.filePath("one.csv"), "1\n");
        const QString two = writeFile(f.dir.filePath("two.csv"), "2\n");
        const qsizetype sheets = f.store().sheets().size();
        QVERIFY(drop(*f.view, {QUrl::fromLocalFile(one), QUrl::fromLocalFile(two)}));
        QTRY_COMPARE(f.store().sheets().size(), sheets + 1);
        QCOMPARE(f.store().current().name, QString("one"));
        // Gives an import of the second file time to show up before the sheets are counted again.
        QTest::qWait(20);
        QCOMPARE(f.store().sheets().size(), sheets + 1);
        QVERIFY(f.alerts.isEmpty());
    }

    void droppedWebAddressIsNotFetched()
    {
        SheetToolsFixture& f = *m_tools;
        const qsizetype sheets = f.store().sheets().size();
        // The view takes the drop, since it does carry an address, and then answers with the same
        // alert as for a file it can't open.
        QVERIFY(drop(*f.view, {QUrl("https://example.invalid/data.csv")}));
        QTRY_COMPARE(f.alerts.size(), 1);
        QCOMPARE(f.alerts.first(), SheetAlerts::openFailed());
        QCOMPARE(f.store().sheets().size(), sheets);
    }

    void dropWithoutAddressesIsRefused()
    {
        SheetToolsFixture& f = *m_tools;
        QMimeData data;
        data.setText("plain words");
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(f.view.get(), &enter);
        QVERIFY(!enter.isAccepted());
        // The command itself refuses an empty list too, not just the enter event.
        QVERIFY(!f.files()->handleDrop({}));
    }

    // The alerts as the user sees them, without the recording sink.
    void messageBoxes_data()
    {
        QTest::addColumn<Alert>("alert");
        QTest::newRow("open failed") << SheetAlerts::openFailed();
        QTest::newRow("cut off") << SheetAlerts::openCutOff();
        QTest::newRow("export failed, title only") << SheetAlerts::exportFailed();
    }
    void messageBoxes()
    {
        QFETCH(Alert, alert);
        BoxAnswer seen;
        // Set up first, as showAlert() doesn't return until the box is closed.
        answerNextBox("OK", seen);
        AlertHost::showAlert(m_tools->view.get(), alert);
        QCOMPARE(seen.windowTitle, QGuiApplication::applicationDisplayName());
        QCOMPARE(seen.text, alert.title);
        QCOMPARE(seen.informative, alert.message);
        QCOMPARE(seen.buttons, QStringList {"OK"});
    }

    void deleteConfirmationBox()
    {
        SheetToolsFixture& f = *m_tools;
        // With an empty sink the question goes to the real message box instead of the fixture's
        // prepared answer.
        f.files()->setConfirmSink({});
        f.view->state().newSheet();
        const QString name = f.store().current().name;
        BoxAnswer seen;
        answerNextBox("Cancel", seen);
        f.files()->askDelete();
        QCOMPARE(seen.text, "Delete \u201c" + name + "\u201d?");
        QCOMPARE(seen.informative, QString("This can't be undone."));
        QCOMPARE(seen.buttons.size(), 2);
        QVERIFY(seen.buttons.contains("Delete Sheet"));
        QCOMPARE(f.store().sheets().size(), 2);
        // A fresh answer, because the button texts are appended and would mix with those of the
        // first box.
        BoxAnswer again;
        answerNextBox("Delete Sheet", again);
        f.files()->askDelete();
        QCOMPARE(f.store().sheets().size(), 1);
    }

    // Another program's version that is no sheet is kept aside; the tool
    // says once which sheet it was and where that version went, also when
    // it was not open at the time.
    void outsideVersionKeptAsideIsToldOf()
    {
        {
            // The fixture from init() is thrown away and built again while this object exists, so
            // the new store is created under it. It is gone before the sheet is touched.
            const QuickSettling quick;
            cleanup();
            init();
        }
        SheetToolsFixture& f = *m_tools;
        f.store().set("A1", "x");
        const QString path = f.store().filePath(f.store().current().id);
        // Written beside the sheet's file and then moved into its place, so the real path never
        // holds half a file. The old file is removed first because QFile::rename() doesn't
        // overwrite.
        QVERIFY(!writeFile(path + ".theirs", "a,b\n1,2\n").isEmpty());
        QVERIFY(QFile::remove(path) && QFile::rename(path + ".theirs", path));
        QTRY_COMPARE(f.alerts.size(), 1);
        QCOMPARE(f.alerts.constFirst().title,
                 QStringLiteral("Another program's version of \u201CDesk budget\u201D can't be read"));
        const QString message = f.alerts.constFirst().message;
        // Only the two ends are compared, since the part of the file name between them is not
        // fixed.
        QVERIFY2(message.startsWith(QStringLiteral("It was kept in the sheets folder as \u201CUnreadable sheet "))
                     && message.endsWith(QStringLiteral(".json\u201D; the sheet stays as it was here.")),
                 qPrintable(message));
        QTest::qWait(400);
        QCOMPARE(f.alerts.size(), 1);

        f.view.reset();
        // Watches the store itself, so the test knows the version was set aside while no view was
        // there to tell of it.
        QSignalSpy kept(&f.store(), &SheetStore::outsideVersionKeptAside);
        QVERIFY(!writeFile(path + ".theirs", "a,b\n3,4\n").isEmpty());
        QVERIFY(QFile::remove(path) && QFile::rename(path + ".theirs", path));
        QTRY_COMPARE(kept.count(), 1);
        f.view = std::make_unique<SheetView>(f.model);
        f.files()->setAlertSink([&f](const Alert& a) { f.alerts << a; });
        // Two in all: the one from before and exactly one more from the new view.
        QTRY_COMPARE(f.alerts.size(), 2);
        QCOMPARE(f.alerts.constLast().title, f.alerts.constFirst().title);
        QTest::qWait(400);
        QCOMPARE(f.alerts.size(), 2);
    }

    void changedOnBothSidesIsToldOnce_data()
    {
        QTest::addColumn<bool>("toolShown");
        QTest::newRow("tool shown") << true;
        QTest::newRow("tool not shown, opened later") << false;
    }

    // Another program renames the sheet while it is renamed here: ours
    // stays, theirs is kept as a sheet of its own, and the user is told so
    // once, also when the tool was not shown at the time.
    void changedOnBothSidesIsToldOnce()
    {
        QFETCH(bool, toolShown);
        const QuickSettling quick;
        SheetToolsFixture f;
        f.store().set("A1", "x");
        // Puts "x" on disk before the other program's version replaces the file, so no write of
        // ours is still waiting to go over it.
        f.store().finishWrites();
        QSignalSpy told(&f.store(), &SheetStore::changedOnBothSides);
        if (!toolShown)
            f.view.reset();
        // A copy of our sheet with the same id, and so the same file; the name is the one thing
        // that differs.
        Sheet theirs = f.store().current();
        theirs.name = QStringLiteral("Office budget");
        const QString path = f.store().filePath(theirs.id);
        QVERIFY(!writeFile(path + ".theirs", *SheetFile::encode(theirs)).isEmpty());
        QVERIFY(QFile::remove(path) && QFile::rename(path + ".theirs", path));
        // Comes after the file was replaced: both names now differ from the one last written,
        // which is what makes it a change on both sides.
        f.store().rename(QStringLiteral("Home budget"));
        f.store().finishWrites();
        // The store reports the clash whether or not there is a view, so the spy is what both rows
        // can wait for.
        QTRY_COMPARE_WITH_TIMEOUT(told.count(), 1, 5000);
        if (!toolShown) {
            QTest::qWait(100);
            QVERIFY(f.alerts.isEmpty());
            f.view = std::make_unique<SheetView>(f.model);
            f.files()->setAlertSink([&f](const Alert& a) { f.alerts << a; });
        }
        QTRY_COMPARE(f.alerts.size(), 1);
        // The alert is built again from the signal's second and third arguments and compared
        // whole, so the view has to pass on what the store reported.
        QCOMPARE(f.alerts.constFirst(), Alert::changedOnBothSides(QStringLiteral("Home budget"), told.constFirst().at(1).toStringList(),
                                                                  told.constFirst().at(2).toString()));
        QVERIFY(told.constFirst().at(2).toString().startsWith(QStringLiteral("Office budget (changed elsewhere ")));
        QTest::qWait(300);
        QCOMPARE(f.alerts.size(), 1);
    }

private:
    // Both are empty between tests: init() fills them and cleanup() resets them, this one first.
    std::unique_ptr<SheetToolsFixture> m_tools;
    std::unique_ptr<TrayPanelController> m_controller;
};

QTEST_MAIN(TestSheetFiles)
#include "tst_sheetfiles.moc"
