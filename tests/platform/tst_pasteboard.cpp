/*
 * Checks that a named board keeps its text to itself and leaves the user's clipboard alone, while
 * the general board writes straight to that clipboard.
 */
#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

class TestPasteboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void namedBoardStaysInsideTheProcess()
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("user's text"));
        Pasteboard& board = Pasteboard::named(QStringLiteral("com.example.board"));
        QCOMPARE(&board, &Pasteboard::named(QStringLiteral("com.example.board")));
        // The same name gives the same object, so this holds only before the first setString() on
        // it.
        QVERIFY(!board.string());
        board.setString(QStringLiteral("summary"));
        QCOMPARE(board.string().value_or(QString()), QStringLiteral("summary"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("user's text"));
        // A second name must not see the text still held by the first, so this comes before
        // clearContents().
        QVERIFY(!Pasteboard::named(QStringLiteral("other")).string());
        board.clearContents();
        QVERIFY(!board.string());
    }

    void generalBoardIsTheClipboard()
    {
        Pasteboard& board = Pasteboard::general();
        QVERIFY(board.isGeneral());
        board.clearContents();
        board.setString(QStringLiteral("line 1\nline 2"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("line 1\nline 2"));
        QCOMPARE(board.string().value_or(QString()), QStringLiteral("line 1\nline 2"));
    }
};

QTEST_MAIN(TestPasteboard)
#include "tst_pasteboard.moc"
