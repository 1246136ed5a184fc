// Every writer stays within what its reader takes: a document the reader
// would refuse at the next start is never written (the old file stays and the
// user is told), and what is written reads back as it was.
#include "support/DocumentChange.h"
#include "support/ModelFixture.h"

#include "canvas/CanvasEditing.h"
#include "canvas/CanvasFile.h"
#include "canvas/CanvasStore.h"
#include "core/DocumentId.h"
#include "core/SaveFailures.h"
#include "notes/NotesStore.h"
#include "sheet/engine/SheetStore.h"

#include <QTest>

namespace {

// Selects what a data row works on. change() and shown() switch over it, so a new kind needs a
// branch in both, or it falls through to their empty string. The preferences kind has a row only
// in the first test.
enum class Kind { sheet, note, canvas, preferences };

// A file that cannot be opened reads as empty, so two missing files would compare equal. The first
// test therefore checks that the old bytes contain its text before it compares anything with them.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One change carrying `text`; the document's file.
QString change(AppModel& m, Defaults& defaults, Kind kind, const QString& text)
{
    switch (kind) {
    case Kind::sheet: m.sheets->set(QStringLiteral("A1"), text); return m.sheets->filePath(m.sheets->currentID());
    case Kind::note: m.notes->setText(text); return m.notes->notePath(m.notes->currentID());
    case Kind::canvas:
        // The items are replaced, not appended to, so the canvas holds this one text and shown()
        // can read it back as item 0.
        m.canvas->update(true, [&text](CanvasDoc& doc) { doc.items = {DocumentChange::textItem(text)}; });
        // Callers read the file as soon as the path is returned, so the canvas writes have to be
        // finished first.
        m.canvas->finishWrites();
        return m.canvas->folder() + u'/' + CanvasFile::fileName(m.canvas->currentID());
    case Kind::preferences: defaults.setValue(QStringLiteral("probe"), text); return defaults.filePath();
    }
    return {};
}

QString shown(AppModel& m, const Defaults& defaults, Kind kind)
{
    switch (kind) {
    case Kind::sheet: return m.sheets->raw(QStringLiteral("A1"));
    case Kind::note: return m.notes->text();
    // value(0) on an empty list gives a default item instead of reading out of range, so a canvas
    // without items shows as an empty string.
    case Kind::canvas: return m.canvas->current().items.value(0).text.value_or(QString());
    case Kind::preferences: return defaults.stringValue(QStringLiteral("probe"));
    }
    return {};
}

} // namespace

// QTest::addColumn and QFETCH pass the enum through QVariant, which needs it declared as a
// metatype; the macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Kind)

class TestReaderLimits : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aDocumentItsReaderWouldRefuseIsNotWritten_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<qint64>("readerTakes");
        // The limits are taken from the constants themselves, so the rows follow when one changes.
        // They are counts of bytes, not of characters.
        QTest::newRow("sheet") << Kind::sheet << SheetFile::kMaxFileBytes;
        QTest::newRow("note") << Kind::note << NotesStore::kMaxNoteBytes;
        QTest::newRow("canvas") << Kind::canvas << CanvasFile::kMaxFileBytes;
        QTest::newRow("preferences") << Kind::preferences << Defaults::kMaxFileBytes;
    }

    void aDocumentItsReaderWouldRefuseIsNotWritten()
    {
        QFETCH(Kind, kind);
        QFETCH(qint64, readerTakes);
        ModelFixture f;
        const QString file = change(*f, f.defaults, kind, QStringLiteral("kept"));
        const QByteArray old = contents(file);
        QVERIFY(old.contains("kept"));

        // Each x is one byte in UTF-8, so the text alone is one byte past the limit, before any
        // JSON around it is counted.
        const QString tooLong(readerTakes + 1, u'x');
        // The same path must come back, or the comparison of contents below would look at another
        // file than the one the refused save was for.
        QCOMPARE(change(*f, f.defaults, kind, tooLong), file);
        QCOMPARE(contents(file), old);
        QVERIFY(f->saves->isFailing(file));
        QCOMPARE(f->saves->waiting().constFirst().message,
                 QStringLiteral("The document is too large to save; its last saved version is kept."));

        // The next start shows the version kept.
        f.model.reset();
        // A second Defaults on the same path, so the preferences row is judged by what the file
        // holds, not by the object that was just given the long text.
        Defaults defaults(f.defaults.filePath());
        AppModel again(
            defaults, [path = f.data.path()] { return path; }, true, f.data.trash());
        // A canvas may still be loading after construction, so loading is finished before its
        // items are looked at.
        again.canvas->finishLoading();
        QCOMPARE(shown(again, defaults, kind), QStringLiteral("kept"));
    }

    // A document file over its reader's limit is the user's all the same:
    // whatever is done around it, it is never replaced, emptied or moved to
    // the Trash, not even by saves of a copy that holds the same id.
    void aFileOverItsReadersLimitIsLeftAlone_data()
    {
        QTest::addColumn<Kind>("kind");
        // When true, a small valid document with the same id inside is put beside the large file
        // as copy.json. Notes have no such row: the code that builds the copy makes a canvas for
        // every kind but a sheet.
        QTest::addColumn<bool>("copy");
        QTest::newRow("sheet") << Kind::sheet << false;
        QTest::newRow("sheet with a readable copy") << Kind::sheet << true;
        QTest::newRow("note") << Kind::note << false;
        QTest::newRow("canvas") << Kind::canvas << false;
        QTest::newRow("canvas with a readable copy") << Kind::canvas << true;
    }

    void aFileOverItsReadersLimitIsLeftAlone()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, copy);
        DataFolder data;
        const QUuid id = QUuid::createUuid();
        const QString folder = kind == Kind::sheet ? "Sheets" : kind == Kind::note ? "Notes" : "Canvas";
        const QString extension = kind == Kind::note ? ".md" : ".json";
        const qint64 readerTakes = kind == Kind::sheet  ? SheetFile::kMaxFileBytes
                                   : kind == Kind::note ? NotesStore::kMaxNoteBytes
                                                        : CanvasFile::kMaxFileBytes;
        const QString big = data.filePath(folder + u'/' + DocumentId::text(id) + extension);
        QVERIFY(QDir().mkpath(data.filePath(folder)));
        {
            // Sparse: as large as it says, at no cost.
            QFile file(big);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write("{") == 1);
            QVERIFY(file.resize(readerTakes + 1));
        }
        // Taken before the model exists, so that a rewrite that leaves the size unchanged still
        // shows in the date.
        const QDateTime modified = QFileInfo(big).lastModified();
        if (copy) {
            QByteArray bytes;
            if (kind == Kind::sheet) {
                Sheet sheet;
                sheet.id = id;
                sheet.name = QStringLiteral("Copy");
                bytes = *SheetFile::encode(sheet);
            } else {
                CanvasDoc doc = makeCanvasDoc(QStringLiteral("Copy"));
                doc.id = id;
                bytes = *CanvasFile::encode(doc);
            }
            data.write(folder + QStringLiteral("/copy.json"), bytes);
        }

        {
            // The model lives in its own scope, so anything it still writes while being destroyed
            // has happened before the file is checked.
            AppModel m(
                *data.defaults, [&data] { return data.path(); }, true, data.trash());
            m.canvas->finishLoading();
            switch (kind) {
            case Kind::sheet:
                // With a copy present this covers the copy too: no listed sheet may carry the id
                // that the large file's name has.
                for (const Sheet& sheet : m.sheets->sheets())
                    QVERIFY(sheet.id != id);
                m.sheets->set(QStringLiteral("A1"), QStringLiteral("x"));
                m.sheets->addSheet();
                // Deleting twice reaches past the sheet just added, so an older one has to go as
                // well while the large file stays put.
                QVERIFY(m.sheets->deleteCurrent());
                QVERIFY(m.sheets->deleteCurrent());
                break;
            case Kind::note:
                m.notes->setText(QStringLiteral("x"));
                m.notes->newNote(QStringLiteral("y"));
                QVERIFY(m.notes->deleteCurrent());
                QVERIFY(m.notes->deleteCurrent());
                break;
            case Kind::canvas:
                for (const CanvasDoc& doc : m.canvas->docs())
                    QVERIFY(doc.id != id);
                change(m, *data.defaults, Kind::canvas, QStringLiteral("x"));
                m.canvas->newCanvas();
                QVERIFY(m.canvas->deleteCurrent());
                QVERIFY(m.canvas->deleteCurrent());
                break;
            case Kind::preferences: break;
            }
        }
        // QFileInfo gives size 0 for a missing file, so a removed file fails here just as an
        // emptied one does.
        QCOMPARE(QFileInfo(big).size(), readerTakes + 1);
        QCOMPARE(QFileInfo(big).lastModified(), modified);
        QVERIFY(!data.trashed.contains(big));
    }

    // A long stroke written as drawn (thousandths), then dragged a little
    // way: the moved points are kept as drawn ones are, so the file stays
    // the size it was, well within what the reader takes, and reads back.
    void movedLongStrokeIsWrittenAsItWasDrawn()
    {
        ModelFixture f;
        CanvasStore& canvas = *f->canvas;
        CanvasItem stroke;
        stroke.id = QUuid::createUuid();
        stroke.kind = CanvasKind::draw;
        stroke.color = 3;
        QList<CanvasPoint> points;
        constexpr int kPoints = 300'000;
        points.reserve(kPoints);
        // x runs from 100 to just under 900 and y stays between 200 and 800, so every coordinate
        // has three digits before the point, and the small drag below does not change that.
        for (int i = 0; i < kPoints; ++i)
            points.append(CanvasEditing::strokePoint({100 + 800.0 * i / kPoints, 500 + 300 * std::sin(i / 997.0)}));
        stroke.points = points;
        stroke = CanvasEditing::fittedToPoints(stroke);
        canvas.update(true, [&stroke](CanvasDoc& doc) { doc.items = {stroke}; });
        canvas.finishWrites();
        const QString file = canvas.folder() + u'/' + CanvasFile::fileName(canvas.currentID());
        const qint64 drawnSize = QFileInfo(file).size();

        // A drag by a few points at a zoom that makes them long fractions.
        const CanvasItem moved = CanvasEditing::apply(CanvasEditing::Drag::move, stroke, 7.0 / 3, -11.0 / 7, false);
        // The first point, (100, 500), moves by 2.333... and -1.571..., which is (102.333,
        // 498.429) in thousandths. Kept as full fractions, 300,000 such points would make the file
        // far longer.
        canvas.update(true, [&moved](CanvasDoc& doc) { doc.items = {moved}; });
        canvas.finishWrites();
        QVERIFY(!f->saves->isFailing(file));
        const qint64 movedSize = QFileInfo(file).size();
        // A tenth of growth is allowed because a short coordinate can gain digits, as 100 does
        // when it becomes 102.333.
        QVERIFY2(movedSize < drawnSize * 11 / 10, qPrintable(QStringLiteral("%1 → %2").arg(drawnSize).arg(movedSize)));

        const std::optional<CanvasDoc> read = CanvasFile::decode(contents(file));
        QVERIFY(read);
        // Compared with what the store holds, not with the dragged stroke: the equality is exact,
        // so points rounded only on the way to the file would fail here.
        QCOMPARE(read->items, canvas.current().items);
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include has to follow because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestReaderLimits)
#include "tst_readerlimits.moc"
