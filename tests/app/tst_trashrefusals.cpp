// A desktop Trash that can't take entries (its info folder unusable): every
// delete answers at once, keeps the document in the tool and on disk, and
// says why; with a working Trash the file lands there with its info.
#include "support/DataFolder.h"

#include "canvas/CanvasStore.h"
#include "canvas/view/CanvasFiles.h"
#include "canvas/view/CanvasView.h"
#include "notes/NotesStore.h"
#include "notes/view/NotesView.h"
#include "root/AppModel.h"
#include "sheet/engine/SheetStore.h"
#include "sheet/view/SheetFiles.h"
#include "sheet/view/SheetView.h"
#include "todo/TodoStore.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTest>

namespace {

enum class Kind { sheet, canvas, note };

// The documents of a kind, by the name the user knows them.
QStringList names(AppModel& m, Kind kind)
{
    QStringList list;
    switch (kind) {
    case Kind::sheet:
        for (const Sheet& sheet : m.sheets->sheets())
            list << sheet.name;
        break;
    case Kind::canvas:
        for (const CanvasDoc& doc : m.canvas->docs())
            list << doc.name;
        break;
    case Kind::note:
        for (const Note& note : m.notes->notes())
            list << note.title();
        break;
    }
    return list;
}

// Makes a second document of the kind and writes it; its file.
QString makeDocument(AppModel& m, Kind kind)
{
    switch (kind) {
    case Kind::sheet:
        m.sheets->addSheet();
        m.sheets->set(QStringLiteral("A1"), QStringLiteral("Lamp"));
        return m.sheets->filePath(m.sheets->currentID());
    case Kind::canvas:
        m.canvas->newCanvas();
        m.canvas->finishWrites();
        return m.canvas->folder() + u'/' + DocumentId::text(m.canvas->currentID()) + QStringLiteral(".json");
    case Kind::note: m.notes->newNote(QStringLiteral("# Groceries")); return m.notes->notePath(m.notes->currentID());
    }
    return {};
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestTrashRefusals : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void deleteTheTrashRefusesKeepsTheDocument_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("title");
        QTest::newRow("sheet") << Kind::sheet << "The sheet couldn't be moved to the Trash";
        QTest::newRow("canvas") << Kind::canvas << "The canvas couldn't be moved to the Trash";
        QTest::newRow("note") << Kind::note << "The note couldn't be moved to the Trash";
    }

    void deleteTheTrashRefusesKeepsTheDocument()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, title);
        DataFolder data;
        // An ordinary run's Trash, in the folder's own data home, whose info
        // folder is a file: nothing can be entered into it.
        const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
        QVERIFY(QDir().mkpath(trash + "/files"));
        data.write(QDir(data.path()).relativeFilePath(trash + "/info"), "in the way");
        const auto model = std::make_unique<AppModel>(
            *data.defaults, [&data] { return data.path(); }, true, &Trash::moveToTrash);
        AppModel& m = *model;
        const QString file = makeDocument(m, kind);
        const QByteArray bytes = contents(file);
        QVERIFY(!bytes.isEmpty());
        const QStringList before = names(m, kind);

        QList<Alert> alerts;
        const auto alert = [&alerts](const Alert& a) { alerts << a; };
        const auto yes = [](const Alert&, const QString&) { return true; };
        QElapsedTimer timer;
        timer.start();
        switch (kind) {
        case Kind::sheet: {
            SheetView view(m);
            SheetFiles* files = view.findChild<SheetFiles*>();
            files->setAlertSink(alert);
            files->setConfirmSink(yes);
            files->askDelete();
            break;
        }
        case Kind::canvas: {
            CanvasView view(m);
            view.files()->setAlertSink(alert);
            view.files()->setConfirmSink(yes);
            view.files()->askDelete();
            break;
        }
        case Kind::note: {
            NotesView view(m);
            view.setAlertSink(alert);
            view.setConfirmSink(yes);
            view.askDelete();
            break;
        }
        }
        QVERIFY(timer.elapsed() < 5000);
        QCOMPARE(alerts, (QList<Alert> {{title, "The Trash can't be opened (a file stands where a folder should be). "
                                                "Nothing was deleted."}}));
        QCOMPARE(names(m, kind), before);
        QCOMPARE(contents(file), bytes);
        QVERIFY(QDir(trash + "/files").isEmpty());

        // With the Trash mended the same delete goes through, info and all.
        QVERIFY(QFile::remove(trash + "/info"));
        switch (kind) {
        case Kind::sheet: QVERIFY(m.sheets->deleteCurrent()); break;
        case Kind::canvas: QVERIFY(m.canvas->deleteCurrent()); break;
        case Kind::note: QVERIFY(m.notes->deleteCurrent()); break;
        }
        QCOMPARE(names(m, kind).size(), before.size() - 1);
        const QString name = QFileInfo(file).fileName();
        QCOMPARE(contents(trash + "/files/" + name), bytes);
        const QByteArray info = "[Trash Info]\nPath=" + QFile::encodeName(file).toPercentEncoding("/");
        QVERIFY(contents(trash + "/info/" + name + ".trashinfo").startsWith(info));
    }

    // The damaged list the to-do store keeps aside before writing: with no
    // Trash to take it, a dated copy beside the list keeps its bytes.
    void damagedListIsKeptWhenTheTrashRefuses()
    {
        DataFolder data;
        const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
        QVERIFY(QDir().mkpath(trash + "/files"));
        data.write(QDir(data.path()).relativeFilePath(trash + "/info"), "in the way");
        data.write("To Do.json", "[{\"id\": damaged");
        AppModel m(
            *data.defaults, [&data] { return data.path(); }, true, &Trash::moveToTrash);
        QElapsedTimer timer;
        timer.start();
        m.todo->add(QStringLiteral("Tea"));
        QVERIFY(timer.elapsed() < 5000);
        const QStringList aside = QDir(data.path()).entryList({"To Do (unreadable *).json"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(data.read(aside.first()), QByteArray("[{\"id\": damaged"));
        QVERIFY(data.read("To Do.json").contains("Tea"));
    }
};

QTEST_MAIN(TestTrashRefusals)
#include "tst_trashrefusals.moc"
