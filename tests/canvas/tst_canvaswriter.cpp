#include "canvas/CanvasFile.h"
#include "canvas/CanvasWriter.h"
#include "core/DocumentId.h"

#include <QTemporaryDir>
#include <QTest>

#include <semaphore>

// The canvas writer: a write waiting behind another is replaced by the newest
// content of its canvas, writes keep their order, and destroying the writer
// (as quitting does) finishes everything handed over.
class TestCanvasWriter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void newestWaitingWriteWins();
    void destroyingFinishesPendingWrites();
    void refusedCanvasIsReportedAndLeavesTheFile();

private:
    std::optional<CanvasDoc> stored(const CanvasDoc& doc) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DocumentFolder> m_folder;
};

namespace {

CanvasDoc named(const QString& name, QUuid id = QUuid::createUuid())
{
    CanvasDoc doc = makeCanvasDoc(name);
    doc.id = id;
    return doc;
}

QStringList namesOf(const QList<CanvasWriter::Outcome>& outcomes)
{
    QStringList names;
    for (const CanvasWriter::Outcome& outcome : outcomes)
        names << outcome.name;
    return names;
}

} // namespace

void TestCanvasWriter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_folder = std::make_unique<DocumentFolder>(m_dir->path(), QStringLiteral("json"), nullptr);
}

std::optional<CanvasDoc> TestCanvasWriter::stored(const CanvasDoc& doc) const
{
    QFile file(m_folder->filePath(DocumentId::text(doc.id)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return CanvasFile::decode(file.readAll());
}

void TestCanvasWriter::newestWaitingWriteWins()
{
    // The writer is held after its first write, while three more changes of
    // canvas A and one of B arrive.
    std::binary_semaphore held(0);
    bool first = true;
    CanvasWriter writer(*m_folder, [&] {
        if (std::exchange(first, false))
            held.acquire();
    });
    const QUuid a = QUuid::createUuid();
    writer.write(named(QStringLiteral("A1"), a));
    QTRY_VERIFY(stored(named({}, a)));
    writer.write(named(QStringLiteral("A2"), a));
    writer.write(named(QStringLiteral("B1")));
    writer.write(named(QStringLiteral("A3"), a));
    held.release();
    writer.finish();
    // A3 took A2's place in the queue, ahead of B1.
    const QList<CanvasWriter::Outcome> outcomes = writer.takeOutcomes();
    QCOMPARE(namesOf(outcomes), (QStringList {"A1", "A3", "B1"}));
    QVERIFY(std::all_of(outcomes.cbegin(), outcomes.cend(), [](const auto& o) { return bool(o.result); }));
    QCOMPARE(stored(named({}, a))->name, QStringLiteral("A3"));
    QVERIFY(writer.takeOutcomes().isEmpty());
}

void TestCanvasWriter::destroyingFinishesPendingWrites()
{
    QList<CanvasDoc> docs;
    {
        CanvasWriter writer(*m_folder, {});
        for (int i = 0; i < 5; ++i) {
            docs.append(named(QStringLiteral("Canvas %1").arg(i)));
            // Thousands of points each, so writes are still waiting at the end.
            CanvasItem stroke;
            stroke.id = QUuid::createUuid();
            stroke.kind = CanvasKind::draw;
            stroke.points = QList<CanvasPoint>(20'000, CanvasPoint {1.5, 2.5, {}});
            docs.last().items = {stroke};
            writer.write(docs.last());
        }
    }
    for (const CanvasDoc& doc : docs)
        QCOMPARE(stored(doc), std::optional(doc));
}

void TestCanvasWriter::refusedCanvasIsReportedAndLeavesTheFile()
{
    CanvasWriter writer(*m_folder, {});
    CanvasDoc doc = named(QStringLiteral("Kept"));
    writer.write(doc);
    doc.width = std::numeric_limits<double>::infinity();
    doc.name = QStringLiteral("Refused");
    writer.write(doc);
    writer.finish();
    const QList<CanvasWriter::Outcome> outcomes = writer.takeOutcomes();
    QVERIFY(!outcomes.isEmpty());
    QCOMPARE(outcomes.last().name, QStringLiteral("Refused"));
    QCOMPARE(outcomes.last().file, m_folder->filePath(DocumentId::text(doc.id)));
    QVERIFY(!outcomes.last().result);
    // The first write may have been replaced by the second before it began;
    // either way no file holds the refused canvas.
    const std::optional<CanvasDoc> kept = stored(doc);
    QVERIFY(!kept || kept->name == u"Kept");
}

QTEST_GUILESS_MAIN(TestCanvasWriter)
#include "tst_canvaswriter.moc"
