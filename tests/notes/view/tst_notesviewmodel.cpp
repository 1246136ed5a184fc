/*
 * Drives the notes view model over a real store on disk and checks what a user action leaves
 * behind. Tests that need state build their own Tool, so each starts from a new folder holding one
 * welcome note and cannot affect another. Actions go in through the view model; results are read
 * back from the store, from the preview, selection and revision, or from the written files.
 */
#include "notes/view/NotesViewModel.h"

#include "platform/Defaults.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The result refers into the list that formattingButtons() returns, so that list has to outlive
// the call.
const FormattingButton& button(const QString& label)
{
    for (const FormattingButton& b : formattingButtons()) {
        if (b.label == label)
            return b;
    }
    // Ends the whole test run, so a mistyped label cannot pass unnoticed; it also means no return
    // is needed here.
    qFatal("no button %s", qPrintable(label));
}

// A store over a fresh folder (starting with the welcome note) and the tool
// state over it.
struct Tool {
    // Member order matters: each later member is built from earlier ones, and destruction runs
    // backwards, so the folder goes last.
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("prefs.json"))};
    NotesStore store{dir.path(), defaults, [](const QString& path) { return QFile::remove(path); }};
    NotesViewModel state{store};

    // Writes the bytes unchanged, with no line-ending translation. The file is closed as the
    // function returns, so the contents are on disk before the caller uses the path.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return path;
    }
};

} // namespace

class TestNotesViewModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void newNoteShowsTheEditor();
    void choosingKeepsTheFormattedView();
    void import_data();
    void import();
    void exportName_data();
    void exportName();
    void exportWritesUtf8();
    void formattingChangesTextRevisionAndSelectionTogether();
    void formattingDoesNothingWhileFormatted();
    void checkBoxTicksTheStoredText();
    void deletingTheOnlyNoteLeavesANewOne();
};

void TestNotesViewModel::newNoteShowsTheEditor()
{
    Tool tool;
    // Preview and selection are set first so that the checks below prove newNote() reset them.
    tool.state.setPreview(true);
    tool.state.setSelection(TextRange{1, 2});
    tool.state.newNote();
    QCOMPARE(tool.store.text(), QStringLiteral("# "));
    QCOMPARE(tool.store.notes().size(), 2);
    QVERIFY(!tool.state.preview());
    QVERIFY(!tool.state.selection());
}

void TestNotesViewModel::choosingKeepsTheFormattedView()
{
    Tool tool;
    const QString welcome = tool.store.currentID();
    tool.state.newNote();
    // Has to follow newNote(), which turns the preview off.
    tool.state.setPreview(true);
    tool.state.setSelection(TextRange{0, 1});
    tool.state.chooseNote(welcome);
    QCOMPARE(tool.store.currentID(), welcome);
    QVERIFY(tool.state.preview());
    QVERIFY(!tool.state.selection());
}

void TestNotesViewModel::import_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("imported");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");

    QTest::newRow("markdown file") << "Shopping List.md" << QByteArray("- [ ] milk") << true
                                   << QStringLiteral("- [ ] milk") << QStringLiteral("Shopping List");
    QTest::newRow("only the last extension goes") << "notes.tar.md" << QByteArray("x") << true << QStringLiteral("x")
                                                  << QStringLiteral("notes.tar");
    // The limit is inclusive: 2,000,000 bytes are accepted and the next row's 2,000,001 are
    // refused.
    QTest::newRow("exactly two million bytes") << "big.txt" << QByteArray(2'000'000, 'a') << true
                                               << QString(2'000'000, u'a') << QStringLiteral("big");
    QTest::newRow("one byte more") << "big.txt" << QByteArray(2'000'001, 'a') << false << QString() << QString();
    // The explicit length keeps the zero byte; without it the array would end after "a".
    QTest::newRow("zero byte") << "z.md" << QByteArray("a\0b", 3) << false << QString() << QString();
    // These bytes are not valid UTF-8. In Windows-1252 0x85 is the ellipsis and 0x80 the euro
    // sign, while Latin-1 has control characters there, so the row tells the two apart.
    QTest::newRow("Windows text") << "w.txt" << QByteArray("caf\xe9 \x85 \x80") << true
                                  << QStringLiteral("café … €") << QStringLiteral("w");
}

void TestNotesViewModel::import()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, imported);
    QFETCH(QString, text);
    QFETCH(QString, title);

    Tool tool;
    tool.state.setSelection(TextRange{0, 1});
    QCOMPARE(tool.state.importFile(tool.file(name, bytes)), imported);
    // Holds for refused files too: the selection is dropped whether or not a note was added.
    QVERIFY(!tool.state.selection());
    QCOMPARE(tool.state.preview(), imported);
    QCOMPARE(tool.store.notes().size(), imported ? 2 : 1);
    if (imported) {
        QCOMPARE(tool.store.text(), text);
        QCOMPARE(tool.store.current().title(), title);
    }
}

void TestNotesViewModel::exportName_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    QTest::newRow("slash and colon") << QStringLiteral("a/b:c") << QStringLiteral("a-b-c");
    QTest::newRow("long title is cut to 240 bytes") << QString(300, u'x') << QString(240, u'x');
    // Each family emoji is 18 UTF-8 bytes: 13 fit in 240 (234 bytes).
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // After 13 families 6 bytes remain, enough for the first 4-byte code point of another. A cut
    // between code points would keep it, so this row demands a cut between whole visible
    // characters.
    QTest::newRow("cut between whole characters") << family.repeated(20) << family.repeated(13);
}

void TestNotesViewModel::exportName()
{
    QFETCH(QString, title);
    QFETCH(QString, name);
    QCOMPARE(noteExportName(title), name);
}

void TestNotesViewModel::exportWritesUtf8()
{
    Tool tool;
    tool.store.setText(QStringLiteral("# Caf\u00E9\n"));
    const QString path = tool.dir.filePath(QStringLiteral("out.md"));
    QVERIFY(tool.state.writeExport(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("# Caf\xc3\xa9\n"));
    // The parent folder does not exist, so the export must report failure rather than create it.
    QVERIFY(!tool.state.writeExport(tool.dir.filePath(QStringLiteral("missing/out.md"))));
}

void TestNotesViewModel::formattingChangesTextRevisionAndSelectionTogether()
{
    Tool tool;
    tool.store.setText(QStringLiteral("a word here"));
    // Offset 2, length 4 selects "word". Bold puts two asterisks in front, so the same word is
    // then at offset 4, still 4 long.
    tool.state.setSelection(TextRange{2, 4});
    QSignalSpy revisions(&tool.state, &NotesViewModel::revisionChanged);
    // The slot runs inside apply(), at the moment of the signal, so it fails if the text or
    // selection is updated only afterwards.
    const QMetaObject::Connection check = connect(&tool.state, &NotesViewModel::revisionChanged, this, [&tool] {
        // The editor reads all three when told.
        QCOMPARE(tool.store.text(), QStringLiteral("a **word** here"));
        QCOMPARE(tool.state.selection(), std::optional<TextRange>(TextRange{4, 4}));
    });
    tool.state.apply(button(QStringLiteral("Bold")));
    // The next apply() changes the text again, and the slot's fixed expectations would then fail.
    disconnect(check);
    QCOMPARE(revisions.count(), 1);
    QCOMPARE(tool.state.revision(), 1);
    tool.state.apply(button(QStringLiteral("Heading 1")));
    QCOMPARE(tool.state.revision(), 2);
}

void TestNotesViewModel::formattingDoesNothingWhileFormatted()
{
    Tool tool;
    const QString before = tool.store.text();
    tool.state.setPreview(true);
    tool.state.apply(button(QStringLiteral("Bold")));
    QCOMPARE(tool.store.text(), before);
    QCOMPARE(tool.state.revision(), 0);
}

void TestNotesViewModel::checkBoxTicksTheStoredText()
{
    Tool tool;
    // The test relies on the welcome note's wording: 4 has to lead to its "Write something" item.
    tool.state.toggleCheck(4);
    QVERIFY(tool.store.text().contains(QStringLiteral("- [x] Write something")));
    // Read with no event loop run in between, so the tick must already have been saved.
    QFile file(tool.store.notePath(tool.store.currentID()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), tool.store.text());
}

void TestNotesViewModel::deletingTheOnlyNoteLeavesANewOne()
{
    Tool tool;
    tool.state.setSelection(TextRange{0, 1});
    QVERIFY(tool.state.deleteCurrent());
    // The store is not left empty: removing the last note yields one with the same starting text
    // as newNote().
    QCOMPARE(tool.store.text(), QStringLiteral("# "));
    QVERIFY(!tool.state.selection());
}

QTEST_GUILESS_MAIN(TestNotesViewModel)
#include "tst_notesviewmodel.moc"
