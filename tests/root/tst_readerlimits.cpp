// Every writer stays within what its reader takes: a document the reader
// would refuse at the next start is never written (the old file stays and the
// user is told), and what is written reads back as it was.
#include "support/ModelFixture.h"

#include "canvas/CanvasEditing.h"
#include "canvas/CanvasFile.h"
#include "canvas/CanvasStore.h"
#include "core/SaveFailures.h"
#include "notes/NotesStore.h"
#include "sheet/engine/SheetStore.h"

#include <QTest>

namespace {

enum class Kind { sheet, note, canvas, preferences };

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One change carrying `text`; the document's file.
QString change(AppModel& m, Defaults& defaults, Kind kind, const QString& text)
{
    switch (kind) {
    case Kind::sheet:
        m.sheets->set(QStringLiteral("A1"), text);
        return m.sheets->filePath(m.sheets->currentID());
    case Kind::note: m.notes->setText(text); return m.notes->notePath(m.notes->currentID());
    case Kind::canvas:
        m.canvas->update(true, [&text](CanvasDoc& doc) {
            CanvasItem item;
            item.id = QUuid::createUuid();
            item.kind = CanvasKind::text;
            item.w = item.h = 100;
            item.text = text;
            doc.items = {item};
        });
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
    case Kind::canvas: return m.canvas->current().items.value(0).text.value_or(QString());
    case Kind::preferences: return defaults.stringValue(QStringLiteral("probe"));
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestReaderLimits : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aDocumentItsReaderWouldRefuseIsNotWritten_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<qint64>("readerTakes");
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

        const QString tooLong(readerTakes + 1, u'x');
        QCOMPARE(change(*f, f.defaults, kind, tooLong), file);
        QCOMPARE(contents(file), old);
        QVERIFY(f->saves->isFailing(file));
        QCOMPARE(f->saves->waiting().constFirst().message,
                 QStringLiteral("The document is too large to save; its last saved version is kept."));

        // The next start shows the version kept.
        f.model.reset();
        Defaults defaults(f.defaults.filePath());
        AppModel again(defaults, [path = f.data.path()] { return path; }, true, f.data.trash());
        again.canvas->finishLoading();
        QCOMPARE(shown(again, defaults, kind), QStringLiteral("kept"));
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
        canvas.update(true, [&moved](CanvasDoc& doc) { doc.items = {moved}; });
        canvas.finishWrites();
        QVERIFY(!f->saves->isFailing(file));
        const qint64 movedSize = QFileInfo(file).size();
        QVERIFY2(movedSize < drawnSize * 11 / 10, qPrintable(QStringLiteral("%1 → %2").arg(drawnSize).arg(movedSize)));

        const std::optional<CanvasDoc> read = CanvasFile::decode(contents(file));
        QVERIFY(read);
        QCOMPARE(read->items, canvas.current().items);
    }
};

QTEST_GUILESS_MAIN(TestReaderLimits)
#include "tst_readerlimits.moc"
