// A document that can't be saved is told over the panel: once, after the
// change that failed, while the panel is on screen, and again only after a
// write of it succeeded in between.
#include "support/ModelFixture.h"

#include "app/Dock.h"
#include "app/PanelView.h"
#include "app/SaveAlerts.h"
#include "app/ToolViews.h"
#include "core/Prefs.h"
#include "core/SaveFailures.h"
#include "notes/NotesStore.h"
#include "panel/SymbolButton.h"
#include "sheet/engine/SheetStore.h"
#include "todo/TodoStore.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// A file where a store's folder should be: every write into it fails until
// the folder is back.
void block(const QString& folder)
{
    QVERIFY(QDir(folder).removeRecursively());
    QFile file(folder);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

void unblock(const QString& folder)
{
    QVERIFY(QFile::remove(folder));
}

QString title(const QString& name)
{
    return QStringLiteral("Tindelle couldn't save \u201c") + name + u'\u201d';
}

} // namespace

class TestSaveAlerts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void eachFailingDocumentIsToldOnce()
    {
        ModelFixture f;
        PanelView view(*f, {});
        QList<Alert> shown;
        view.saveAlerts()->setAlertSink([&shown](const Alert& alert) { shown.append(alert); });
        SheetStore& sheets = *f->sheets;
        block(sheets.folder());

        // Closed panel: the alert waits for it.
        sheets.set(QStringLiteral("A1"), QStringLiteral("Lamp"));
        QCoreApplication::processEvents();
        QVERIFY(shown.isEmpty());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE(shown.size(), 1);
        QCOMPARE(shown.first(), (Alert {title(QStringLiteral("Desk budget")),
                                        QStringLiteral("A file stands where a folder should be.")}));

        // Typing on: no alert storm.
        sheets.set(QStringLiteral("A2"), QStringLiteral("Fern"));
        QCOMPARE(shown.size(), 1);
        sheets.set(QStringLiteral("A3"), QStringLiteral("Desk"));
        QTest::qWait(50);
        QCOMPARE(shown.size(), 1);

        // Another document is its own alert, shown after its change, never
        // inside it.
        block(f->notes->folder());
        f->notes->setText(QStringLiteral("# Groceries\n"));
        QCOMPARE(shown.size(), 1);
        QTRY_COMPARE(shown.size(), 2);
        QCOMPARE(shown.last().title, title(QStringLiteral("Groceries")));

        // A good write clears the sheet: everything typed reaches the disk.
        unblock(sheets.folder());
        sheets.set(QStringLiteral("A4"), QStringLiteral("Mug"));
        QFile file(sheets.filePath(sheets.currentID()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        for (const char* cell : {"Lamp", "Fern", "Desk", "Mug"})
            QVERIFY2(saved.contains(cell), saved.constData());

        // Failing anew after that is told anew; the note still failing is not.
        block(sheets.folder());
        sheets.set(QStringLiteral("A5"), QStringLiteral("Pen"));
        f->notes->setText(QStringLiteral("# Groceries\n- tea\n"));
        QTRY_COMPARE(shown.size(), 3);
        QCOMPARE(shown.last().title, title(QStringLiteral("Desk budget")));
        QTest::qWait(50);
        QCOMPARE(shown.size(), 3);
    }

    // The alert comes as a banner over the panel that never takes the
    // keyboard: a note typed on while its first key's save fails keeps
    // every key, and the banner goes with a click on its cross.
    void typingGoesOnWhileTheBannerComesUp()
    {
        ModelFixture f;
        f->prefs->setTool(Tool::notes);
        PanelView view(*f, &makeToolView);
        view.resize(400, 480);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        auto* editor = view.currentToolView()->findChild<QWidget*>(QStringLiteral("notes.editor"));
        QVERIFY(editor);
        editor->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        block(f->notes->folder());

        for (const QChar c : QStringLiteral("FULLNOTE")) {
            // Each key goes where the keyboard is at that moment, as a
            // person's would; the banner comes up in between.
            QWidget* at = QApplication::focusWidget();
            QCOMPARE(at, editor);
            QTest::keyClick(at, c.toLatin1());
            QCoreApplication::processEvents();
        }
        QTRY_VERIFY(view.saveAlerts()->banner());
        QWidget* banner = view.saveAlerts()->banner();
        QCOMPARE(QApplication::focusWidget(), editor);
        QVERIFY2(f->notes->text().endsWith(QStringLiteral("FULLNOTE")), qPrintable(f->notes->text()));
        QVERIFY(view.saveAlerts()->shown().title.startsWith(QStringLiteral("Tindelle couldn't save")));
        QCOMPARE(view.saveAlerts()->shown().message, QStringLiteral("A file stands where a folder should be."));
        // Nothing in it takes the keyboard by itself or by a click; Tab
        // alone reaches its cross.
        for (QWidget* part : banner->findChildren<QWidget*>())
            QVERIFY2(!(part->focusPolicy() & Qt::ClickFocus), qPrintable(part->objectName()));
        // Above the tool, which moves down rather than being covered.
        const auto toolTop = [&] { return view.currentToolView()->mapTo(&view, QPoint()).y(); };
        QTRY_VERIFY(banner->mapTo(&view, QPoint(0, banner->height())).y() <= toolTop());
        QVERIFY(toolTop() > 0);

        auto* close = banner->findChild<SymbolButton*>(QStringLiteral("panel.saveBanner.close"));
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(!view.saveAlerts()->banner());
        QCOMPARE(QApplication::focusWidget(), editor);
    }

    // The banner tells of a document that can't be saved, so it goes by
    // itself once that document is saved after all; another document's good
    // write leaves it.
    void bannerGoesOnceTheDocumentSaves_data()
    {
        QTest::addColumn<QString>("document");
        QTest::newRow("sheet") << "sheet";
        QTest::newRow("note") << "note";
        QTest::newRow("settings") << "settings";
    }
    void bannerGoesOnceTheDocumentSaves()
    {
        QFETCH(QString, document);
        ModelFixture f;
        PanelView view(*f, {});
        view.resize(400, 480);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QString prefs = f.defaults.filePath();
        const auto change = [&](const QString& text) {
            if (document == u"sheet")
                f->sheets->set(QStringLiteral("A1"), text);
            else if (document == u"note")
                f->notes->setText(QStringLiteral("# ") + text + u'\n');
            else
                f.defaults.setValue(QStringLiteral("lastWords"), text);
        };
        // A folder where the file should be, for settings; a file where the
        // folder should be, for the others.
        if (document == u"settings") {
            QFile::remove(prefs);
            QVERIFY(QDir().mkpath(prefs + QStringLiteral("/in the way")));
        } else {
            block(document == u"sheet" ? f->sheets->folder() : f->notes->folder());
        }
        change(QStringLiteral("Lamp"));
        QTRY_VERIFY(view.saveAlerts()->banner());
        const QString name = document == u"sheet"  ? QStringLiteral("Desk budget")
                             : document == u"note" ? QStringLiteral("Lamp")
                                                   : QStringLiteral("Settings");
        QCOMPARE(view.saveAlerts()->shown().title, title(name));

        f->todo->add(QStringLiteral("milk"));
        QTest::qWait(50);
        QVERIFY(view.saveAlerts()->banner());

        if (document == u"settings")
            QVERIFY(QDir(prefs).removeRecursively());
        else
            unblock(document == u"sheet" ? f->sheets->folder() : f->notes->folder());
        change(QStringLiteral("Mug"));
        QTRY_VERIFY(!view.saveAlerts()->banner());
        // The tool has the whole panel again.
        QTRY_COMPARE(view.findChild<QWidget*>(QStringLiteral("panel.content"))->geometry().top(), 0);
        QVERIFY(f->saves->failing().isEmpty());
    }

    // The cross is a Tab stop with a name; Space or Return on it closes the
    // banner, and the keyboard goes on to the next stop.
    void bannerClosesFromTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("return") << int(Qt::Key_Return);
    }
    void bannerClosesFromTheKeyboard()
    {
        QFETCH(int, key);
        ModelFixture f;
        f->prefs->setTool(Tool::notes);
        PanelView view(*f, &makeToolView);
        view.resize(400, 480);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        block(f->sheets->folder());
        f->sheets->set(QStringLiteral("A1"), QStringLiteral("Lamp"));
        QTRY_VERIFY(view.saveAlerts()->banner());
        auto* close = view.saveAlerts()->banner()->findChild<SymbolButton*>(QStringLiteral("panel.saveBanner.close"));
        QVERIFY(close);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(close);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Close"));

        QWidget* start = view.dock()->item(Tool::notes);
        start->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 40 && QApplication::focusWidget() != close; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), close);
        // Back the other way too.
        QTest::keyClick(close, Qt::Key_Backtab);
        QVERIFY(QApplication::focusWidget() != close);
        for (int i = 0; i < 40 && QApplication::focusWidget() != close; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), close);

        QTest::keyClick(close, Qt::Key(key));
        QVERIFY(!view.saveAlerts()->banner());
        QWidget* now = QApplication::focusWidget();
        QVERIFY(now && now->isVisible());
    }

    // An alert that belongs to no one document (the data folder can't be
    // used) waits for the panel to open, then shows before the failures
    // that came before it; they follow one after another, each once the
    // one before is closed.
    void toldAlertsShowWhenThePanelOpensOneAtATime()
    {
        ModelFixture f;
        PanelView view(*f, {});
        block(f->sheets->folder());
        f->sheets->set(QStringLiteral("A1"), QStringLiteral("Lamp"));
        const Alert folder {QStringLiteral("Tindelle can't save in its data folder"), QStringLiteral("Why.")};
        f->saves->tell(folder);
        QCoreApplication::processEvents();
        QVERIFY(!view.saveAlerts()->banner());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(view.saveAlerts()->banner());
        QCOMPARE(view.saveAlerts()->shown(), folder);
        view.saveAlerts()->dismiss();
        QVERIFY(view.saveAlerts()->banner());
        QCOMPARE(view.saveAlerts()->shown().title, title(QStringLiteral("Desk budget")));
        view.saveAlerts()->dismiss();
        QVERIFY(!view.saveAlerts()->banner());
    }
};

QTEST_MAIN(TestSaveAlerts)
#include "tst_savealerts.moc"
