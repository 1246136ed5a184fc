// A document another program adds to its tool's folder while the app runs (a
// sync client delivering what was made on another machine, a copy, a script)
// is listed in its tool within seconds, once it is whole: never half written,
// never empty on the way, never twice, and the files such a program leaves on
// the way are never taken for documents.
#include "support/ModelFixture.h"

#include "canvas/CanvasFile.h"
#include "canvas/CanvasStore.h"
#include "core/DocumentId.h"
#include "core/SettledFile.h"
#include "notes/NotesStore.h"
#include "sheet/engine/Sheet.h"
#include "sheet/engine/SheetStore.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

enum class Kind { note, sheet, canvas, largeCanvas };

// How the other program puts the file there.
enum class Shape {
    // Written under a hidden name of another kind, then renamed in (most
    // sync clients, rsync).
    renamedIn,
    // The same, its old modification time kept (rsync -t, cp -p).
    renamedInWithItsDates,
    // Written under a hidden name of the document's own kind, then renamed.
    renamedFromAHiddenDocumentName,
    // Made, then written a piece at a time, never left alone a quiet moment
    // (cp of a large file, a slow link).
    writtenInPieces,
    // Made empty, then written after a pause longer than a quiet moment.
    madeEmptyThenWritten,
    // Renamed in as no document of its kind (cut short, not text), then
    // written whole in place a while later.
    mendedInPlace,
};

struct Delivered {
    QString fileName;
    QByteArray bytes;
    QUuid id;
    QString noteId;
};

Delivered delivered(Kind kind)
{
    switch (kind) {
    case Kind::note: {
        QString text = QStringLiteral("Delivered\n");
        for (int i = 0; i < 400; ++i)
            text += QStringLiteral("line %1 from the other machine\n").arg(i);
        const QString id = DocumentId::make();
        return {id + QStringLiteral(".md"), text.toUtf8(), {}, id};
    }
    case Kind::sheet: {
        Sheet sheet;
        sheet.id = QUuid::createUuid();
        sheet.name = QStringLiteral("Delivered");
        for (int row = 1; row <= 400; ++row)
            sheet.cells.insert(QStringLiteral("A%1").arg(row), QStringLiteral("row %1").arg(row));
        return {SheetFile::fileName(sheet.id), SheetFile::encode(sheet).value(), sheet.id, {}};
    }
    case Kind::canvas:
    case Kind::largeCanvas: {
        CanvasDoc doc = makeCanvasDoc(QStringLiteral("Delivered"));
        CanvasItem item;
        item.id = QUuid::createUuid();
        item.kind = CanvasKind::text;
        item.w = item.h = 100;
        // Past the size the store reads at once, when large.
        const qsizetype length = kind == Kind::largeCanvas ? CanvasStore::kLoadAtOnceBytes + 100'000 : 20'000;
        item.text = QString(length, u'x');
        doc.items = {item};
        return {CanvasFile::fileName(doc.id), CanvasFile::encode(doc).value(), doc.id, {}};
    }
    }
    return {};
}

QString folderOf(Kind kind)
{
    switch (kind) {
    case Kind::note: return QStringLiteral("Notes");
    case Kind::sheet: return QStringLiteral("Sheets");
    case Kind::canvas:
    case Kind::largeCanvas: return QStringLiteral("Canvas");
    }
    return {};
}

int count(AppModel& m, Kind kind)
{
    switch (kind) {
    case Kind::note: return int(m.notes->notes().size());
    case Kind::sheet: return int(m.sheets->sheets().size());
    case Kind::canvas:
    case Kind::largeCanvas: return int(m.canvas->docs().size());
    }
    return 0;
}

// How the store lists the delivered document: not at all (-1), loading
// (0, a large canvas being read), or whole (1), or something else: a
// passing state (2).
int listed(AppModel& m, Kind kind, const Delivered& d)
{
    switch (kind) {
    case Kind::note:
        for (const Note& note : m.notes->notes()) {
            if (note.id == d.noteId)
                return note.text.toUtf8() == d.bytes ? 1 : 2;
        }
        return -1;
    case Kind::sheet:
        for (const Sheet& sheet : m.sheets->sheets()) {
            if (sheet.id == d.id)
                return SheetFile::encode(sheet) == d.bytes ? 1 : 2;
        }
        return -1;
    case Kind::canvas:
    case Kind::largeCanvas:
        for (const CanvasDoc& doc : m.canvas->docs()) {
            if (doc.id != d.id)
                continue;
            if (m.canvas->isLoading(doc.id))
                return 0;
            return CanvasFile::encode(doc) == d.bytes ? 1 : 2;
        }
        return -1;
    }
    return -1;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    return ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
}

} // namespace

Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Shape)

class TestArrivingDocuments : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addedWhileRunningIsListed_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<Shape>("shape");
        const QList<std::pair<const char*, Kind>> kinds = {
            {"note", Kind::note},
            {"sheet", Kind::sheet},
            {"canvas", Kind::canvas},
            {"canvas over 4 MB", Kind::largeCanvas},
        };
        const QList<std::pair<const char*, Shape>> shapes = {
            {"renamed in", Shape::renamedIn},
            {"renamed in, dates kept", Shape::renamedInWithItsDates},
            {"renamed from a hidden name of its kind", Shape::renamedFromAHiddenDocumentName},
            {"written in pieces", Shape::writtenInPieces},
            {"made empty, written later", Shape::madeEmptyThenWritten},
            {"no document at first, mended in place", Shape::mendedInPlace},
        };
        for (const auto& [kindName, kind] : kinds) {
            for (const auto& [shapeName, shape] : shapes)
                QTest::addRow("%s %s", kindName, shapeName) << kind << shape;
        }
    }

    void addedWhileRunningIsListed()
    {
        QFETCH(Kind, kind);
        QFETCH(Shape, shape);
        // Moments longer than the gaps of a write in pieces by far, so that
        // one is never taken for whole, even on a loaded machine.
        const SettledFile::Timing was = SettledFile::defaultTiming();
        SettledFile::setDefaultTiming({700, 2'500, 15'000});
        ModelFixture f;
        SettledFile::setDefaultTiming(was);
        AppModel& m = *f;
        const Delivered d = delivered(kind);
        const int before = count(m, kind);
        // Every state the store shows on the way.
        QList<int> states;
        const auto look = [&] { states << listed(m, kind, d); };
        connect(m.notes, &NotesStore::notesChanged, this, look);
        connect(m.sheets, &SheetStore::sheetsChanged, this, look);
        connect(m.canvas, &CanvasStore::docsChanged, this, look);

        const QString folder = f.data.filePath(folderOf(kind));
        const QString path = folder + u'/' + d.fileName;
        switch (shape) {
        case Shape::mendedInPlace: {
            const QString temp = folder + QStringLiteral("/.partial");
            QFile file(temp);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray broken = kind == Kind::note ? QByteArray("Delivered\n\xc3\x28\xff") : d.bytes.left(1000);
            QCOMPARE(file.write(broken), broken.size());
            file.close();
            QVERIFY(QFile::rename(temp, path));
            // Looked at once left alone, and left out.
            QTest::qWait(2'000);
            QCOMPARE(listed(m, kind, d), -1);
            file.setFileName(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(d.bytes), d.bytes.size());
            file.close();
            break;
        }
        case Shape::renamedIn:
        case Shape::renamedInWithItsDates:
        case Shape::renamedFromAHiddenDocumentName: {
            const QString tempName =
                shape == Shape::renamedFromAHiddenDocumentName
                    ? QStringLiteral(".%1-part.%2").arg(d.fileName.section(u'.', 0, 0), d.fileName.section(u'.', -1))
                    : QStringLiteral(".syncthing.%1.tmp").arg(d.fileName);
            const QString temp = folder + u'/' + tempName;
            QFile file(temp);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(d.bytes), d.bytes.size());
            file.close();
            if (shape == Shape::renamedInWithItsDates) {
                QVERIFY(file.open(QIODevice::ReadWrite));
                QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-3),
                                         QFileDevice::FileModificationTime));
                file.close();
            }
            // The hidden file of the document's kind a moment (as a client
            // writing a large file takes it), never long enough to settle.
            QTest::qWait(shape == Shape::renamedFromAHiddenDocumentName ? 100 : 0);
            QVERIFY(QFile::rename(temp, path));
            break;
        }
        case Shape::writtenInPieces:
        case Shape::madeEmptyThenWritten: {
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            if (shape == Shape::madeEmptyThenWritten) {
                // Past the quiet moment, well within the while an empty file waits.
                QTest::qWait(1'500);
                QVERIFY(writeAll(fd, d.bytes));
            } else {
                const qsizetype piece = d.bytes.size() / 10 + 1;
                for (qsizetype at = 0; at < d.bytes.size(); at += piece) {
                    QVERIFY(writeAll(fd, d.bytes.mid(at, piece)));
                    QTest::qWait(10);
                }
            }
            ::close(fd);
            break;
        }
        }

        QTRY_COMPARE_WITH_TIMEOUT(listed(m, kind, d), 1, 30'000);
        // Listed once, and nothing else: neither the hidden files on the way
        // nor a passing state.
        QCOMPARE(count(m, kind), before + 1);
        for (const int state : std::as_const(states))
            QVERIFY2(state == -1 || state == 0 || state == 1, "a passing state was listed");
        // Only read: the file is as the other program left it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), d.bytes);
    }
};

QTEST_GUILESS_MAIN(TestArrivingDocuments)
#include "tst_arrivingdocuments.moc"
