// A document that can't be saved is told over the panel: once, after the
// change that failed, while the panel is on screen, and again only after a
// write of it succeeded in between.
#include "support/ModelFixture.h"

#include "app/PanelView.h"
#include "app/SaveAlerts.h"
#include "notes/NotesStore.h"
#include "sheet/engine/SheetStore.h"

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
};

QTEST_MAIN(TestSaveAlerts)
#include "tst_savealerts.moc"
