#include "NoteShapes.h"
#include "NotesFixture.h"
#include "PictureServer.h"
#include "support/PixelCompare.h"

#include "notes/FormattedReading.h"
#include "notes/InlineMarkdown.h"
#include "notes/view/MarkdownPreview.h"
#include "notes/view/ParagraphSeams.h"
#include "notes/view/PreviewRows.h"
#include "notes/view/RemotePicture.h"
#include "notes/view/SelectableText.h"
#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"
#include "platform/Fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMutex>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

using namespace PictureTest;

namespace {

// The formatted view of the current note, shown.
struct PreviewFixture : NotesStateFixture {
    std::unique_ptr<MarkdownPreview> preview;

    explicit PreviewFixture(const QString& text)
    {
        store.setText(text);
        preview = std::make_unique<MarkdownPreview>(state);
        preview->resize(300, 400);
        preview->show();
        if (!QTest::qWaitForWindowExposed(preview.get()))
            qWarning("the preview was not shown");
    }

    template<typename Row>
    Row* row(int block) const
    {
        return qobject_cast<Row*>(preview->rowFor(block));
    }
};

// The rows showing a block, top to bottom.
QList<TextRow*> rowsOf(const MarkdownPreview& preview, int block)
{
    QList<TextRow*> rows;
    const MarkdownBlock wanted = preview.blocks()[block];
    for (TextRow* row : preview.viewport()->findChildren<TextRow*>()) {
        if (row->block() == wanted)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end(), [](TextRow* a, TextRow* b) { return a->y() < b->y(); });
    return rows;
}

// Where the lines of a text's one paragraph start.
QList<int> lineStarts(SelectableText& text)
{
    QList<int> starts;
    const QTextBlock block = text.document().begin();
    for (int i = 0; i < block.layout()->lineCount(); ++i)
        starts.append(block.layout()->lineAt(i).textStart());
    return starts;
}

QString realisticNote(qsizetype size)
{
    const QString chunk = QStringLiteral("# Plan\nSome **bold** text.\n- [ ] call\n| a | b |\n|---|---|\n| 1 | 2 |\n"
                                         "```\ncode\n```\n---\n\n");
    QString text;
    while (text.size() < size)
        text += chunk;
    return text;
}

} // namespace

class TestMarkdownPreview : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyKindHasItsRow();
    void aRunOfEmptyLinesIsOneRow();
    void newNoteShowsANumberSign();
    void rowsAreBuiltLazily();
    void longCodeBlockComesInPieces();
    void tickingAnItemRewritesThatLine();
    void checkRowsSpeakTheirState();
    void tableRowsArePadded();
    void codeIsShownAsWritten();
    void tableWordsNeverBreak_data();
    void tableWordsNeverBreak();
    void picturesLoadFromTheWeb();
    void hugePictureIsDecodedOnceAtItsShownSize();
    void onlyWebAndMailLinksOpen();
    void linksFollowTheAccent();
    void spaceTicksAFocusedItem();
    void tabWalksTheCheckItems();
    void tabWalksTheLinks();
    void everyShapeIsBuiltOnlyInView_data();
    void everyShapeIsBuiltOnlyInView();
    void keysScrollThePreview();
    void numbersHaveEvenDigits();
    void longLineInPiecesKeepsItsMarkerAndUnderline();
    void spanAcrossTheOldPieceLength_data();
    void spanAcrossTheOldPieceLength();
    void longParagraphLinesAreTheWholeLines_data();
    void longParagraphLinesAreTheWholeLines();
    void jumpToTheEndOfAHugeParagraph();
    void oneLongSpanShowsNoMarks_data();
    void oneLongSpanShowsNoMarks();
    void tableCellSlicesShowNoMarks();
    void aHugeParagraphShowsAtOnceThenFormatted();
    void blocksRunOnAcrossSectionSeams_data();
    void blocksRunOnAcrossSectionSeams();
    void tickingAnItemFarDown();
    void scrollingUpFromTheEndStaysInPlace();
    void anEditFarAboveKeepsTheRowsInView();
    void aHugeTableCellShowsAtOnceThenFormatted();
    void aHiddenViewShowsTheLatestNote_data();
    void aHiddenViewShowsTheLatestNote();
    void longParagraphGoesOneWay_data();
    void longParagraphGoesOneWay();
    void overlongClustersShowPlainerAndCopyWhole_data();
    void overlongClustersShowPlainerAndCopyWhole();
    void colourEmojiShowAsQtDrawsThem_data();
    void colourEmojiShowAsQtDrawsThem();
};

void TestMarkdownPreview::aRunOfEmptyLinesIsOneRow()
{
    // Three empty lines: one row as tall as three, the item after them still
    // ticking its own line.
    PreviewFixture f(QStringLiteral("a\n\n\n\n- [ ] b"));
    QCOMPARE(f.preview->blocks().size(), 3);
    auto* gap = f.row<RuleRow>(1);
    QVERIFY(gap && !gap->isDivider());
    QCOMPARE(gap->height(), RuleRow::gapHeight(3));
    QCOMPARE(f.preview->rowFor(2)->y(), gap->geometry().bottom() + 1 + 3);
    f.row<CheckRow>(2)->activate();
    QCOMPARE(f.store.text(), QStringLiteral("a\n\n\n\n- [x] b"));
}

void TestMarkdownPreview::everyKindHasItsRow()
{
    PreviewFixture f(QStringLiteral("# H\n- b\n1. n\n- [ ] c\n> q\n```\nx\n```\np\n|a|\n![](https://127.0.0.1:1/a.png)\n---\n"));
    const QList<MarkdownBlock>& blocks = f.preview->blocks();
    QCOMPARE(blocks.size(), 11);
    for (int i = 0; i < blocks.size(); ++i)
        QVERIFY2(f.preview->rowFor(i), qPrintable(QString::number(i)));
    QVERIFY(f.row<TextRow>(0));
    QVERIFY(f.row<CheckRow>(3));
    QVERIFY(f.row<CodeRow>(5));
    QVERIFY(f.row<TableRow>(7));
    QVERIFY(f.row<ImageRow>(8));
    QVERIFY(f.row<RuleRow>(9)->isDivider());
    QVERIFY(!f.row<RuleRow>(10)->isDivider());
    QCOMPARE(f.row<TextRow>(0)->text()->text(), QStringLiteral("H"));
    // Rows stand in order, 3 points apart, inside the 9-point inset.
    QCOMPARE(f.preview->rowFor(0)->geometry().topLeft(), QPoint(9, 9));
    QCOMPARE(f.preview->rowFor(1)->y(), f.preview->rowFor(0)->geometry().bottom() + 1 + 3);
}

void TestMarkdownPreview::newNoteShowsANumberSign()
{
    PreviewFixture f(QStringLiteral("# "));
    QCOMPARE(f.preview->blocks(), QList<MarkdownBlock>{MarkdownBlock::paragraph("#")});
    QCOMPARE(f.row<TextRow>(0)->text()->text(), QStringLiteral("#"));
}

void TestMarkdownPreview::rowsAreBuiltLazily()
{
    const QString text = realisticNote(2'000'000);
    PreviewFixture f(text);
    QVERIFY(f.preview->blocks().size() > 50'000);
    QVERIFY2(f.preview->builtRows() < 200, qPrintable(QString::number(f.preview->builtRows())));
    // Scrolling far down builds the rows there and lets the first ones go.
    f.preview->scrollToBlock(int(f.preview->blocks().size()) - 3);
    QVERIFY(f.preview->rowFor(int(f.preview->blocks().size()) - 3));
    QVERIFY(!f.preview->rowFor(0));
    QVERIFY(f.preview->builtRows() < 200);
}

void TestMarkdownPreview::longCodeBlockComesInPieces()
{
    QString text = QStringLiteral("```\n");
    for (int i = 0; i < 100'000; ++i)
        text += QStringLiteral("let x = %1\n").arg(i);
    PreviewFixture f(text);
    QCOMPARE(f.preview->blocks().size(), 1);
    QVERIFY(f.preview->builtRows() < 20);
    auto* first = f.row<CodeRow>(0);
    QVERIFY(first);
    QVERIFY(first->text()->text().startsWith(QStringLiteral("let x = 0\nlet x = 1\n")));
}

void TestMarkdownPreview::tickingAnItemRewritesThatLine()
{
    const QString text = QStringLiteral("# Plan\n| a | b |\n|---|---|\n```\n- [ ] x\n```\n- [ ] fifth\ntail\n");
    PreviewFixture f(text);
    const int block = 3;
    QCOMPARE(f.preview->blocks()[block], MarkdownBlock::check(false, QStringLiteral("fifth"), 6));
    auto* row = f.row<CheckRow>(block);
    QVERIFY(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(3, row->height() / 2));
    const QString ticked = QString(text).replace(QStringLiteral("- [ ] fifth"), QStringLiteral("- [x] fifth"));
    QCOMPARE(f.store.text(), ticked);
    QCOMPARE(QString::fromUtf8(f.currentFile()), ticked);
    QCOMPARE(f.preview->blocks()[block].done, true);
    QCOMPARE(f.preview->blocks(), MarkdownBlock::parse(ticked));
    // Clicking the item's text ticks it back.
    auto* again = f.row<CheckRow>(block);
    QVERIFY(again);
    QTest::mouseClick(again->text(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(f.store.text(), text);
}

void TestMarkdownPreview::checkRowsSpeakTheirState()
{
    PreviewFixture f(QStringLiteral("- [ ] a <u>**b**</u>\n- [x] done"));
    QAccessibleInterface* open = QAccessible::queryAccessibleInterface(f.preview->rowFor(0));
    QVERIFY(open);
    QCOMPARE(open->role(), QAccessible::CheckBox);
    QCOMPARE(open->text(QAccessible::Name), QStringLiteral("a <u>**b**</u>"));
    QCOMPARE(open->text(QAccessible::Value), QStringLiteral("not done"));
    QAccessibleInterface* done = QAccessible::queryAccessibleInterface(f.preview->rowFor(1));
    QCOMPARE(done->text(QAccessible::Value), QStringLiteral("done"));
    QVERIFY(done->state().checked);
    // Pressing it through assistive technology ticks it.
    open->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(f.store.text(), QStringLiteral("- [x] a <u>**b**</u>\n- [x] done"));
}

void TestMarkdownPreview::tableRowsArePadded()
{
    PreviewFixture f(QStringLiteral("| a | b | c |\n| d | e |"));
    auto* table = f.row<TableRow>(0);
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->columnCount(), 3);
    QCOMPARE(table->cellText(1, 1), QStringLiteral("e"));
    QCOMPARE(table->cellText(1, 2), QString());
    QCOMPARE(table->cell(0, 0).begin().begin().fragment().charFormat().fontWeight(), int(QFont::Bold));
    QVERIFY(table->cell(1, 0).begin().begin().fragment().charFormat().fontWeight() < QFont::Bold);
    // One painted block: no widget per cell.
    QCOMPARE(table->findChildren<QWidget*>().size(), 1);
}

void TestMarkdownPreview::tableWordsNeverBreak_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    const QString notes = QStringLiteral("many words ").repeated(30);
    QTest::newRow("short headers") << QStringLiteral("| h1 | h2 | h3 |\n|---|---|---|\n| Name | Qty | x |") << 300;
    QTest::newRow("digits and letters") << QStringLiteral("| h2 | W2 | m4 | 22 |\n|---|---|---|---|\n| a | b | c | d |")
                                        << 300;
    // The other columns share what room is left: none gets narrower than
    // its widest word.
    QTest::newRow("short headers beside a long cell")
        << QStringLiteral(
               "| h1 | h2 | h3 | Name | Qty | notes |\n|---|---|---|---|---|---|\n| 1 | 2 | 3 | x | 4 | %1 |")
               .arg(notes)
        << 380;
    QTest::newRow("narrow view, long cells beside")
        << QStringLiteral("| h2 | notes |\n|---|---|\n| x | %1 |").arg(notes) << 200;
    QTest::newRow("narrow view, a longer word beside")
        << QStringLiteral("| Quantity | notes |\n|---|---|\n| 12 | %1 |").arg(notes) << 200;
}

// A column is at least as wide as its widest word: no header is drawn a
// letter over a letter, however the other columns share the room. Checked
// against the face each word is drawn in, the rounded font from its file
// (the offscreen platform's own fallback measures differently).
void TestMarkdownPreview::tableWordsNeverBreak()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    // As the app does at start; the preview otherwise takes the platform's font.
    QVERIFY2(Fonts::registerRounded(), "the rounded font is not installed");
    PreviewFixture f(text);
    f.preview->resize(width, 400);
    auto* table = f.row<TableRow>(0);
    QVERIFY(table);
    for (int r = 0; r < table->rowCount(); ++r) {
        for (int c = 0; c < table->columnCount(); ++c) {
            QTextDocument& cell = table->cell(r, c);
            cell.documentLayout()->documentSize();
            for (auto fragment = cell.begin().begin(); !fragment.atEnd(); ++fragment) {
                const QFont font = fragment.fragment().charFormat().font();
                QCOMPARE(QFontInfo(font).family(), Fonts::rounded(11.5, QFont::Weight(font.weight())).family());
                const QFontMetricsF metrics(font);
                for (const QString& word : fragment.fragment().text().split(u' ', Qt::SkipEmptyParts)) {
                    QVERIFY2(metrics.horizontalAdvance(word) <= cell.textWidth(),
                             qPrintable(QStringLiteral("%1: %2 wide in a column of %3")
                                            .arg(word)
                                            .arg(metrics.horizontalAdvance(word))
                                            .arg(cell.textWidth())));
                }
            }
            if (cell.toPlainText().contains(u' '))
                continue;
            QVERIFY2(cell.documentLayout()->blockBoundingRect(cell.begin()).height() > 0
                         && cell.begin().layout()->lineCount() == 1,
                     qPrintable(cell.toPlainText()));
        }
    }
}

void TestMarkdownPreview::codeIsShownAsWritten()
{
    PreviewFixture f(QStringLiteral("```\n  # x <u>y</u> **z**\n```"));
    QCOMPARE(f.row<CodeRow>(0)->text()->text(), QStringLiteral("  # x <u>y</u> **z**"));
}

void TestMarkdownPreview::picturesLoadFromTheWeb()
{
    PictureServer server;
    PreviewFixture f(QStringLiteral("![](%1)\n![Missing](%2)")
                         .arg(server.url(QStringLiteral("/ok.png")).toString(),
                              server.url(QStringLiteral("/missing.png")).toString()));
    auto* picture = f.row<ImageRow>(0);
    auto* missing = f.row<ImageRow>(1);
    QVERIFY(picture && missing);
    QCOMPARE(picture->placeholder()->text(), QStringLiteral("Picture"));
    QCOMPARE(picture->accessibleName(), QStringLiteral("Picture"));
    QTRY_VERIFY(picture->isLoaded());
    // Scaled to the width, its aspect kept.
    QCOMPARE(picture->height(), qRound(picture->width() * 2.0 / 3.0));
    QTRY_COMPARE(server.requests, 2);
    QTest::qWait(100);
    QVERIFY(!missing->isLoaded());
    QCOMPARE(missing->placeholder()->text(), QStringLiteral("Missing"));
    QVERIFY(missing->placeholder()->isVisible());
}

// Eight lines showing one huge picture: it is fetched and decoded once, off
// the main thread, at the width it is shown, and kept at that size.
void TestMarkdownPreview::hugePictureIsDecodedOnceAtItsShownSize()
{
    PictureServer server;
    QMutex lock;
    QList<std::pair<QSize, QThread*>> decoded;
    RemotePicture::setDecodeObserver([&](const QSize& size) {
        QMutexLocker locked(&lock);
        decoded.append({size, QThread::currentThread()});
    });
    const QString line = QStringLiteral("![](%1)\n").arg(server.url(QStringLiteral("/huge.png")).toString());
    PreviewFixture f(line.repeated(8));
    QList<ImageRow*> rows;
    for (int b = 0; b < 8; ++b)
        rows.append(f.row<ImageRow>(b));
    for (ImageRow* row : rows) {
        QVERIFY(row);
        QTRY_VERIFY_WITH_TIMEOUT(row->isLoaded(), 20'000);
    }
    RemotePicture::setDecodeObserver({});
    QCOMPARE(server.requests, 1);
    QCOMPARE(decoded.size(), 1);
    QVERIFY(decoded.first().second != QCoreApplication::instance()->thread());
    const int shown = int(std::ceil(f.preview->viewport()->width() * f.preview->devicePixelRatioF()));
    QVERIFY2(decoded.first().first.width() <= shown, qPrintable(QString::number(decoded.first().first.width())));
    for (ImageRow* row : rows) {
        QVERIFY(row->image().width() <= shown);
        // Drawn at the row's width with the picture's own aspect (rows out
        // of view keep their estimate until they come near).
        if (f.preview->viewport()->rect().contains(row->geometry()))
            QCOMPARE(row->height(), qRound(row->width() * 3'000.0 / 5'000.0));
    }
    QVERIFY(f.preview->viewport()->rect().contains(rows.first()->geometry()));
}

void TestMarkdownPreview::onlyWebAndMailLinksOpen()
{
    QList<QUrl> opened;
    MarkdownPreview::setLinkOpener([&opened](const QUrl& url) { opened << url; });
    PreviewFixture f(QStringLiteral("[a](https://example.com) [b](file:///usr/bin/xterm) [c](mailto:a@b.c)"));
    SelectableText* text = f.row<TextRow>(0)->text();
    Q_EMIT text->linkActivated(QStringLiteral("https://example.com"));
    Q_EMIT text->linkActivated(QStringLiteral("file:///usr/bin/xterm"));
    Q_EMIT text->linkActivated(QStringLiteral("mailto:a@b.c"));
    Q_EMIT text->linkActivated(QStringLiteral("javascript:alert(1)"));
    QCOMPARE(opened, QList<QUrl>({QUrl("https://example.com"), QUrl("mailto:a@b.c")}));
    // A link drawn with a space, braces or a bar in its address opens too,
    // encoded as a browser would.
    opened.clear();
    PreviewFixture spaced(QStringLiteral("[spaced](<https://example.com/a b>) [braced](https://example.com/{x}|y)"));
    QList<QString> links;
    for (const InlineRun& run : renderInlineMarkdown(spaced.store.text())) {
        if (!run.link.isEmpty())
            links << run.link;
    }
    QCOMPARE(links, QList<QString>({"https://example.com/a b", "https://example.com/{x}|y"}));
    for (const QString& link : links)
        Q_EMIT spaced.row<TextRow>(0)->text()->linkActivated(link);
    QCOMPARE(opened.size(), 2);
    QCOMPARE(opened[0].toEncoded(), QByteArray("https://example.com/a%20b"));
    QCOMPARE(opened[1].toEncoded(), QByteArray("https://example.com/%7Bx%7D%7Cy"));
    MarkdownPreview::setLinkOpener(nullptr);
}

void TestMarkdownPreview::linksFollowTheAccent()
{
    PreviewFixture f(QStringLiteral("see [site](https://example.com)"));
    SelectableText* text = f.row<TextRow>(0)->text();
    const auto linkColor = [text] {
        for (auto it = text->document().begin().begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor())
                return it.fragment().charFormat().foreground().color();
        }
        return QColor();
    };
    QPalette palette = f.preview->palette();
    palette.setColor(QPalette::Highlight, QColor(10, 120, 40));
    f.preview->setPalette(palette);
    QCOMPARE(linkColor(), QColor(10, 120, 40));
}

void TestMarkdownPreview::spaceTicksAFocusedItem()
{
    PreviewFixture f(QStringLiteral("- [ ] a"));
    auto* row = f.row<CheckRow>(0);
    QTest::keyClick(row, Qt::Key_Space);
    QCOMPARE(f.store.text(), QStringLiteral("- [x] a"));
}

// Tab goes from the preview through its check items in reading order, each
// scrolled into view with the focus mark; Space keeps the keyboard on the
// item it ticked.
void TestMarkdownPreview::tabWalksTheCheckItems()
{
    QString text;
    for (int i = 0; i < 80; ++i)
        text += QStringLiteral("- [ ] item %1\nSome text between.\n").arg(i);
    PreviewFixture f(text);
    f.preview->activateWindow();
    f.preview->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(f.preview->hasFocus());
    for (int i = 0; i < 80; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto* row = qobject_cast<CheckRow*>(QApplication::focusWidget());
        QVERIFY2(row, qPrintable(QString::number(i)));
        QCOMPARE(row->block().text, QStringLiteral("item %1").arg(i));
        QVERIFY(f.preview->viewport()->rect().contains(row->geometry()));
    }
    auto* last = qobject_cast<CheckRow*>(QApplication::focusWidget());
    QVERIFY(Kit::showsFocusMark(last));
    QTest::keyClick(last, Qt::Key_Space);
    QVERIFY(f.store.text().endsWith(QStringLiteral("- [x] item 79\nSome text between.\n")));
    auto* ticked = qobject_cast<CheckRow*>(QApplication::focusWidget());
    QVERIFY(ticked && ticked->block().done);
    QVERIFY(Kit::showsFocusMark(ticked));
}

// Text with links takes Tab: Tab steps from link to link, each named to
// assistive technology and ringed, then leaves; Return follows the link.
void TestMarkdownPreview::tabWalksTheLinks()
{
    QList<QUrl> opened;
    MarkdownPreview::setLinkOpener([&opened](const QUrl& url) { opened << url; });
    PreviewFixture f(QStringLiteral("See [one](https://a.example) and **[two](https://b.example)**.\n- [ ] item\n"));
    SelectableText* text = f.row<TextRow>(0)->text();
    QCOMPARE(text->linkCount(), 2);
    f.preview->activateWindow();
    f.preview->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(f.preview->hasFocus());
    QTest::keyClick(f.preview.get(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), text);
    QCOMPARE(text->currentLink(), 0);
    QAccessibleInterface* link = QAccessible::queryAccessibleInterface(text);
    QCOMPARE(link->role(), QAccessible::Link);
    QCOMPARE(link->text(QAccessible::Name), QStringLiteral("one"));
    QVERIFY(Kit::showsFocusMark(text));
    QTest::keyClick(text, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), text);
    QCOMPARE(link->text(QAccessible::Name), QStringLiteral("two"));
    QTest::keyClick(text, Qt::Key_Return);
    QCOMPARE(opened, QList<QUrl>({QUrl("https://b.example")}));
    QTest::keyClick(text, Qt::Key_Tab);
    QVERIFY(qobject_cast<CheckRow*>(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), text);
    QCOMPARE(text->currentLink(), 1);
    MarkdownPreview::setLinkOpener(nullptr);
}

void TestMarkdownPreview::everyShapeIsBuiltOnlyInView_data()
{
    QTest::addColumn<QString>("text");
    for (const auto& [name, text] : NoteShapes::all())
        QTest::newRow(qPrintable(name)) << text;
}

// Whatever its shape, a note builds only the rows near the view, each of
// bounded text, and End and Home reach both ends of it.
void TestMarkdownPreview::everyShapeIsBuiltOnlyInView()
{
    QFETCH(QString, text);
    PreviewFixture f(text);
    const auto bounded = [&f] {
        QVERIFY2(f.preview->builtRows() < 200, qPrintable(QString::number(f.preview->builtRows())));
        const QList<SelectableText*> texts = f.preview->viewport()->findChildren<SelectableText*>();
        QVERIFY(f.preview->viewport()->findChildren<QWidget*>().size() < 500);
        for (SelectableText* shown : texts) {
            qsizetype units = 0;
            for (int box = 0; box < shown->boxCount(); ++box)
                units += shown->text(box).size();
            QVERIFY2(
                units <= std::max(PreviewPieces::kWholeUnits, PreviewPieces::kTableUnits + PreviewPieces::kMaxColumns),
                qPrintable(QString::number(units)));
        }
    };
    bounded();
    QVERIFY(f.preview->rowFor(0)->isVisible());

    const int last = int(f.preview->blocks().size()) - 1;
    // The keys work from text clicked inside, and go on working when that
    // text's row is gone out of view.
    QWidget* clicked = f.preview->rowFor(0)->findChild<SelectableText*>();
    (clicked ? clicked : f.preview.get())->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QScrollBar* bar = f.preview->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    QWidget* end = f.preview->lastRowFor(last);
    QVERIFY(end && end->isVisible());
    QVERIFY(f.preview->viewport()->rect().intersects(end->geometry()));
    bounded();

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QCOMPARE(bar->value(), 0);
    QVERIFY(f.preview->rowFor(0) && f.preview->rowFor(0)->isVisible());
}

void TestMarkdownPreview::keysScrollThePreview()
{
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    PreviewFixture f(text);
    f.preview->setFocus();
    QScrollBar* bar = f.preview->verticalScrollBar();
    QCOMPARE(bar->value(), 0);
    QTest::keyClick(f.preview.get(), Qt::Key_Down);
    QCOMPARE(bar->value(), bar->singleStep());
    QTest::keyClick(f.preview.get(), Qt::Key_PageDown);
    QCOMPARE(bar->value(), bar->singleStep() + bar->pageStep());
    QTest::keyClick(f.preview.get(), Qt::Key_PageUp);
    QTest::keyClick(f.preview.get(), Qt::Key_Up);
    QCOMPARE(bar->value(), 0);
    // The keys go on working when the row holding the keyboard scrolls away
    // and is dropped, inside a window with more to focus than the preview.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLineEdit);
    f.preview->setParent(&window);
    layout->addWidget(f.preview.get());
    window.resize(300, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    f.preview->rowFor(0)->findChild<SelectableText*>()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QVERIFY(!f.preview->rowFor(0));
    QVERIFY(f.preview->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QCOMPARE(bar->value(), 0);
    f.preview->setParent(nullptr);
    // Also from a focused check item inside it.
    PreviewFixture items(QStringLiteral("- [ ] a\n") + text);
    auto* row = items.row<CheckRow>(0);
    row->setFocus();
    QTest::keyClick(row, Qt::Key_PageDown);
    QCOMPARE(items.preview->verticalScrollBar()->value(), items.preview->verticalScrollBar()->pageStep());
}

// Numbers line up: every digit takes the room of the widest.
void TestMarkdownPreview::numbersHaveEvenDigits()
{
    PreviewFixture f(QStringLiteral("11. a\n88. b\n10. c"));
    const int x = f.row<TextRow>(0)->text()->x();
    QCOMPARE(f.row<TextRow>(1)->text()->x(), x);
    QCOMPARE(f.row<TextRow>(2)->text()->x(), x);
    QVERIFY(x > 0);
}

// A line far longer than any paragraph shows in several rows: the first
// holds the marker and is the check item; an underline opened in one piece
// goes on in the next; ticking still rewrites the one line.
void TestMarkdownPreview::longLineInPiecesKeepsItsMarkerAndUnderline()
{
    const QString words = QStringLiteral("word ").repeated(int(PreviewPieces::kWholeUnits / 5));
    const QString text = QStringLiteral("- [ ] start <u>") + words + QStringLiteral("end</u> after\nnext");
    PreviewFixture f(text);
    // Tall enough for every piece to be built.
    f.preview->resize(300, 60'000);
    auto* first = f.row<CheckRow>(0);
    QVERIFY(first);
    QCOMPARE(first->accessibleName(), f.preview->blocks()[0].text);
    auto* last = qobject_cast<TextRow*>(f.preview->lastRowFor(0));
    QVERIFY(last && last != first && !qobject_cast<CheckRow*>(last));
    QCOMPARE(last->text()->x(), first->text()->x());
    QVERIFY(last->text()->text().endsWith(QStringLiteral("end after")));
    const QTextFragment opening = last->text()->document().begin().begin().fragment();
    QVERIFY(opening.charFormat().fontUnderline());
    QString shown;
    for (TextRow* row : f.preview->viewport()->findChildren<TextRow*>()) {
        if (row->block().line == 0 && row->block().kind == MarkdownBlock::Kind::check)
            shown += row->text()->text();
    }
    QCOMPARE(shown.size(), (QStringLiteral("start ") + words + QStringLiteral("end after")).size());
    QTest::mouseClick(last->text(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(f.store.text(), QString(text).replace(0, 5, QStringLiteral("- [x]")));
}

void TestMarkdownPreview::spanAcrossTheOldPieceLength_data()
{
    QTest::addColumn<QString>("span");
    QTest::addColumn<QString>("look");
    QTest::newRow("bold") << QStringLiteral("**a bold stretch of several words**") << QStringLiteral("bold");
    QTest::newRow("italic") << QStringLiteral("*an italic stretch of several words*") << QStringLiteral("italic");
    QTest::newRow("link") << QStringLiteral("[a link of several words](https://example.com/page)")
                          << QStringLiteral("link");
}

// A paragraph of about a thousand characters with a span across its
// thousandth is one paragraph: one row, the span formatted, no marks shown.
void TestMarkdownPreview::spanAcrossTheOldPieceLength()
{
    QFETCH(QString, span);
    QFETCH(QString, look);
    const QString before = QStringLiteral("An ordinary sentence of a long paragraph. ").repeated(24).left(985);
    const QString text = before + span + QStringLiteral(" and the paragraph goes on to its end.");
    PreviewFixture f(text + QStringLiteral("\nnext"));
    QCOMPARE(f.preview->rowFor(0), f.preview->lastRowFor(0));
    auto* row = f.row<TextRow>(0);
    QVERIFY(row);
    const QString shown = row->text()->text();
    QVERIFY2(!shown.contains(u'*') && !shown.contains(u'[') && !shown.contains(u"]("), qPrintable(shown));
    QVERIFY(shown.endsWith(QStringLiteral("goes on to its end.")));
    const QTextBlock block = row->text()->document().begin();
    QCOMPARE(row->text()->document().blockCount(), 1);
    const int at = int(before.size()) + 3;
    bool formatted = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.position() <= at && at < fragment.position() + fragment.length()) {
            const QTextCharFormat format = fragment.charFormat();
            formatted = look == u"bold"     ? format.fontWeight() > QFont::Normal
                        : look == u"italic" ? format.fontItalic()
                                            : format.isAnchor();
        }
    }
    QVERIFY(formatted);
}

void TestMarkdownPreview::longParagraphLinesAreTheWholeLines_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("kind");
    QTest::newRow("narrow") << 180 << QString();
    QTest::newRow("the panel's width") << 300 << QString();
    QTest::newRow("wide") << 530 << QString();
    QTest::newRow("a check item") << 300 << QStringLiteral("- [ ] ");
    QTest::newRow("a heading") << 300 << QStringLiteral("## ");
}

// A paragraph far longer than ordinary ones comes in pieces, yet reads as
// one: the pieces' lines are the lines of the whole paragraph laid out at
// once, so no line ends early where one piece meets the next, and none
// shows a mark.
void TestMarkdownPreview::longParagraphLinesAreTheWholeLines()
{
    QFETCH(int, width);
    QFETCH(QString, kind);
    QString words;
    for (int i = 0; words.size() < PreviewPieces::kWholeUnits + 10'000; ++i) {
        words += i % 7 == 3 ? QStringLiteral("**a bold stretch of text** ") : QStringLiteral("lorem ipsum ");
        words += QString(i % 5 + 1, QChar(u'a' + i % 26)) + u' ';
    }
    PreviewFixture f(kind + words + QStringLiteral("\nnext"));
    f.preview->resize(width, 50'000);
    QTRY_VERIFY_WITH_TIMEOUT(f.preview->seamsSettled(), 20'000);
    QTest::qWait(0);
    const QList<TextRow*> rows = rowsOf(*f.preview, 0);
    QVERIFY(rows.size() > 5);
    QVERIFY(f.preview->lastRowFor(0) == rows.last());

    // The whole, laid out at once as a row lays it out.
    const MarkdownBlock block = f.preview->blocks()[0];
    SelectableText whole;
    whole.setRuns(renderInlineMarkdown(block.text), TextRow::textFont(block), previewCodeFont());
    whole.heightForWidth(rows.first()->text()->width());
    QList<int> joined;
    QString shown;
    for (TextRow* row : rows) {
        QCOMPARE(row->text()->width(), rows.first()->text()->width());
        for (const int start : lineStarts(*row->text()))
            joined.append(int(shown.size()) + start);
        shown += row->text()->text();
    }
    QCOMPARE(shown, whole.text());
    QVERIFY(!shown.contains(u'*'));
    QCOMPARE(joined, lineStarts(whole));
}

// End in a paragraph of nearly a million units shows its end at once,
// reading as one paragraph there, before the chain of cuts from its start
// has come so far; and again once it has, at another width. The paragraph
// stays short enough to be read at once: a longer one is read on a thread
// of its own, and its rows are made again when that reading comes, which
// on a busy machine can be after End.
void TestMarkdownPreview::jumpToTheEndOfAHugeParagraph()
{
    QString words;
    for (quint32 i = 0, seed = 7; words.size() < FormattedReading::kReadAtOnceUnits - 20; ++i) {
        seed = seed * 1'103'515'245u + 12'345u;
        words += QString(int(seed >> 16) % 9 + 1, QChar(u'a' + i % 26)) + u' ';
    }
    PreviewFixture f(words + QStringLiteral("\nnext"));
    f.preview->setFocus();
    f.preview->resize(300, 1'500);
    // Every seam in view: the two pieces lay out as one text does.
    const auto readsAsOne = [&f] {
        const QList<TextRow*> rows = rowsOf(*f.preview, 0);
        int seams = 0;
        for (qsizetype i = 0; i + 1 < rows.size(); ++i) {
            if (!f.preview->viewport()->rect().contains(QPoint(20, rows[i + 1]->y())))
                continue;
            ++seams;
            SelectableText both;
            both.setPlainText(rows[i]->text()->text() + rows[i + 1]->text()->text(), previewFont());
            both.heightForWidth(rows[i]->text()->width());
            QList<int> starts = lineStarts(*rows[i]->text());
            for (const int start : lineStarts(*rows[i + 1]->text()))
                starts.append(int(rows[i]->text()->text().size()) + start);
            QCOMPARE(starts, lineStarts(both));
        }
        QVERIFY(seams > 0);
    };
    QTest::keyClick(f.preview.get(), Qt::Key_End);
    QVERIFY(f.preview->rowFor(1) && f.preview->rowFor(1)->isVisible());
    readsAsOne();
    // When the chain comes, the lines in view are already its lines: the
    // rows stay as they are.
    const auto inView = [&f] {
        QList<TextRow*> rows = rowsOf(*f.preview, 0);
        rows.removeIf([&f](TextRow* row) { return !f.preview->viewport()->rect().intersects(row->geometry()); });
        return rows;
    };
    const QList<TextRow*> shown = inView();
    QTRY_VERIFY_WITH_TIMEOUT(f.preview->seamsSettled(), 25'000);
    QCOMPARE(inView(), shown);
    readsAsOne();
    f.preview->resize(240, 1'500);
    QTest::keyClick(f.preview.get(), Qt::Key_End);
    readsAsOne();
}

void TestMarkdownPreview::oneLongSpanShowsNoMarks_data()
{
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("close");
    QTest::addColumn<QString>("look");
    QTest::newRow("bold") << QStringLiteral("**") << QStringLiteral("**") << QStringLiteral("bold");
    QTest::newRow("link") << QStringLiteral("[") << QStringLiteral("](https://example.com/a)")
                          << QStringLiteral("link");
    QTest::newRow("underline") << QStringLiteral("<u>") << QStringLiteral("</u>") << QStringLiteral("underline");
}

// A paragraph over the whole-layout limit that is one span has no space
// outside it to cut at: every piece still shows the span formatted.
void TestMarkdownPreview::oneLongSpanShowsNoMarks()
{
    QFETCH(QString, open);
    QFETCH(QString, close);
    QFETCH(QString, look);
    const QString inner = QStringLiteral("words of one long span ").repeated(1'400).trimmed();
    PreviewFixture f(open + inner + close + QStringLiteral("\nnext"));
    f.preview->resize(300, 60'000);
    QTRY_VERIFY_WITH_TIMEOUT(f.preview->seamsSettled(), 20'000);
    QTest::qWait(0);
    const QList<TextRow*> rows = rowsOf(*f.preview, 0);
    QVERIFY(rows.size() > 5);
    QString shown;
    for (TextRow* row : rows) {
        shown += row->text()->text();
        for (auto it = row->text()->document().begin().begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            const bool formatted = look == u"bold"   ? format.fontWeight() > QFont::Normal
                                   : look == u"link" ? format.isAnchor()
                                                     : format.fontUnderline();
            QVERIFY2(formatted, qPrintable(it.fragment().text().left(40)));
        }
    }
    QCOMPARE(shown, inner);
}

// A table cell too long for one piece comes in slices; a bold span across a
// slice's edge shows bold on both sides, never its marks.
void TestMarkdownPreview::tableCellSlicesShowNoMarks()
{
    const QString cell = QStringLiteral("**bold words of the cell** x ").repeated(60).trimmed();
    QVERIFY(cell.size() > 3 * PreviewPieces::kCellSliceUnits);
    PreviewFixture f(QStringLiteral("| head | b |\n|---|---|\n| %1 | short |\nafter").arg(cell));
    f.preview->resize(300, 60'000);
    QTest::qWait(0);
    QList<TableRow*> parts = f.preview->viewport()->findChildren<TableRow*>();
    std::sort(parts.begin(), parts.end(), [](TableRow* a, TableRow* b) { return a->y() < b->y(); });
    QVERIFY(parts.size() > 3);
    QList<InlineRun> expected = renderInlineMarkdown(cell);
    QString shown;
    for (TableRow* part : parts) {
        if (part->cellText(0, 0) == u"head")
            continue;
        QTextDocument& document = part->cell(0, 0);
        for (auto it = document.begin().begin(); !it.atEnd(); ++it) {
            const QString text = it.fragment().text();
            const bool bold = it.fragment().charFormat().fontWeight() > QFont::Normal;
            QVERIFY2(!text.contains(u'*'), qPrintable(text));
            // Every letter but the x between the spans is bold.
            QVERIFY2(text.trimmed().isEmpty() || bold == !text.contains(u'x'), qPrintable(text));
        }
        shown += part->cellText(0, 0);
    }
    QCOMPARE(shown, plainText(expected));
}

// A paragraph too long to read at once shows as written straight away, the
// view answering meanwhile, and formatted once its reading is done.
void TestMarkdownPreview::aHugeParagraphShowsAtOnceThenFormatted()
{
    const QString sentence = QStringLiteral("some **bold** words ");
    const QString paragraph = sentence.repeated(FormattedReading::kReadAtOnceUnits / sentence.size() + 1);
    NotesStateFixture f;
    f.store.setText(paragraph + QStringLiteral("\nnext"));
    MarkdownPreview preview(f.state);
    preview.resize(300, 400);
    preview.show();
    // Shown before the event loop turned once.
    const auto firstRow = [&preview] { return qobject_cast<TextRow*>(preview.rowFor(0)); };
    QVERIFY(firstRow());
    QVERIFY(firstRow()->text()->text().startsWith(QStringLiteral("some **bold** words")));
    QVERIFY(!preview.seamsSettled());
    QTRY_VERIFY_WITH_TIMEOUT(firstRow() && firstRow()->text()->text().startsWith(u"some bold words"), 20'000);
    auto fragment = firstRow()->text()->document().begin().begin();
    QVERIFY(!(++fragment).atEnd());
    QCOMPARE(fragment.fragment().text(), QStringLiteral("bold"));
    QVERIFY(fragment.fragment().charFormat().fontWeight() > QFont::Normal);
    QCOMPARE(preview.blocks().size(), 2);
}

void TestMarkdownPreview::blocksRunOnAcrossSectionSeams_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    QString table = QStringLiteral("| h | value |\n|---|---|\n");
    // Later cells are wider: columns measured anew past a seam would differ.
    for (int r = 0; r < 1000; ++r)
        table += QStringLiteral("| %1 | %2 |\n").arg(r).arg(QString(r / 100 + 1, u'w'));
    QTest::newRow("a long table") << table + QStringLiteral("after") << QString();
    QString code;
    for (int i = 0; i < 1000; ++i)
        code += QStringLiteral("let x = %1;\n").arg(i);
    code.chop(1);
    QTest::newRow("a long code block") << QStringLiteral("```\n") + code + QStringLiteral("\n```\nafter") << code;
}

// A table or code block far longer than a section is parsed in parts, yet
// shows as one: its pieces meet with no gap, only its first carries the
// header or the top inset, every table piece has the same columns, nothing
// is lost or shown twice at a seam, and the end is where the note ends.
void TestMarkdownPreview::blocksRunOnAcrossSectionSeams()
{
    QFETCH(QString, text);
    QFETCH(QString, code);
    PreviewFixture f(text);
    QScrollBar* bar = f.preview->verticalScrollBar();
    std::map<int, QString> shown;
    std::map<int, int> insets;
    QList<double> widths;
    int headers = 0;
    for (int step = 0;; ++step) {
        QVERIFY(step < 1000);
        QList<QWidget*> rows;
        for (QWidget* row : f.preview->viewport()->findChildren<PreviewRow*>()) {
            if (row->isVisible() && (qobject_cast<TableRow*>(row) || qobject_cast<CodeRow*>(row)))
                rows.append(row);
        }
        std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        for (int i = 0; i < rows.size(); ++i) {
            if (i > 0)
                QCOMPARE(rows[i]->y(), rows[i - 1]->geometry().bottom() + 1);
            const int at = bar->value() + rows[i]->y();
            if (shown.count(at))
                continue;
            if (auto* table = qobject_cast<TableRow*>(rows[i])) {
                QString cells;
                for (int r = 0; r < table->rowCount(); ++r)
                    cells += table->cellText(r, 0) + u'|' + table->cellText(r, 1) + u'\n';
                shown[at] = cells;
                const bool bold = table->cell(0, 0).begin().begin().fragment().charFormat().fontWeight() == QFont::Bold;
                headers += bold ? 1 : 0;
                QCOMPARE(bold, table->cellText(0, 0) == QStringLiteral("h"));
                widths.append(table->cell(0, 1).textWidth());
            } else {
                auto* piece = qobject_cast<CodeRow*>(rows[i]);
                shown[at] = piece->text()->text();
                insets[at] = piece->text()->y();
            }
        }
        if (bar->value() == bar->maximum())
            break;
        bar->setValue(bar->value() + bar->pageStep() / 2);
    }
    // The note's last row ends the scroll range.
    QWidget* last = f.preview->rowFor(f.preview->blockCount() - 1);
    QVERIFY(last && last->isVisible());
    QCOMPARE(last->geometry().bottom() + 1 + 9, f.preview->viewport()->height());

    QStringList pieces;
    for (const auto& [at, piece] : shown)
        pieces.append(piece);
    if (code.isEmpty()) {
        QCOMPARE(headers, 1);
        QVERIFY(widths.size() > 10);
        QVERIFY(std::all_of(widths.cbegin(), widths.cend(), [&](double w) { return w == widths.first(); }));
        const QString cells = pieces.join(QString());
        QCOMPARE(cells.count(u'\n'), 1001);
        QVERIFY(cells.startsWith(QStringLiteral("h|value\n0|w\n")));
        QVERIFY(cells.endsWith(QStringLiteral("999|wwwwwwwwww\n")));
    } else {
        QCOMPARE(pieces.join(u'\n'), code);
        QVERIFY(insets.size() > 10);
        QCOMPARE(insets.begin()->second, 6);
        QVERIFY(
            std::all_of(std::next(insets.begin()), insets.end(), [](const auto& inset) { return inset.second == 0; }));
    }
}

// An item far down a long note, in a section of its own, ticks and unticks
// its own line, and the view stays where it is.
void TestMarkdownPreview::tickingAnItemFarDown()
{
    QString before;
    for (int i = 0; i < 3000; ++i)
        before += QStringLiteral("line %1\n").arg(i);
    const QString text = before + QStringLiteral("- [ ] far\n") + before;
    PreviewFixture f(text);
    const int block = 3000;
    f.preview->scrollToBlock(block);
    auto* row = f.row<CheckRow>(block);
    QVERIFY(row);
    QCOMPARE(row->block(), MarkdownBlock::check(false, QStringLiteral("far"), 3000));
    const int scroll = f.preview->verticalScrollBar()->value();
    QVERIFY(scroll > 10'000);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(3, row->height() / 2));
    const QString ticked = before + QStringLiteral("- [x] far\n") + before;
    QCOMPARE(f.store.text(), ticked);
    QCOMPARE(f.preview->verticalScrollBar()->value(), scroll);
    auto* again = f.row<CheckRow>(block);
    QVERIFY(again && again->isVisible());
    QCOMPARE(again->block(), MarkdownBlock::check(true, QStringLiteral("far"), 3000));
    QCOMPARE(f.preview->blocks()[block], again->block());
    QTest::mouseClick(again, Qt::LeftButton, {}, QPoint(3, again->height() / 2));
    QCOMPARE(f.store.text(), text);
    QCOMPARE(f.row<CheckRow>(block)->block().done, false);
}

// From the end of a long note, scrolling up shows each page right above the
// one before: the parts above, parsed and laid out as they come near, do not
// push what is in view about.
void TestMarkdownPreview::scrollingUpFromTheEndStaysInPlace()
{
    QString text;
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("line %1 %2\n").arg(i).arg(QString(i % 97, u'x'));
    PreviewFixture f(text);
    f.preview->setFocus();
    QTest::keyClick(f.preview.get(), Qt::Key_End);
    QScrollBar* bar = f.preview->verticalScrollBar();
    const auto topRow = [&f]() -> QPair<QString, int> {
        TextRow* top = nullptr;
        for (TextRow* row : f.preview->viewport()->findChildren<TextRow*>()) {
            if (row->isVisible() && row->y() >= 0 && (!top || row->y() < top->y()))
                top = row;
        }
        return top ? qMakePair(top->block().text, top->y()) : qMakePair(QString(), 0);
    };
    for (int step = 0; step < 40; ++step) {
        const auto [was, y] = topRow();
        QVERIFY(!was.isEmpty());
        QVERIFY(bar->value() >= 300);
        bar->setValue(bar->value() - 300);
        TextRow* now = nullptr;
        for (TextRow* row : f.preview->viewport()->findChildren<TextRow*>()) {
            if (row->isVisible() && row->block().text == was)
                now = row;
        }
        QVERIFY2(now, qPrintable(was));
        QCOMPARE(now->y(), y + 300);
    }
}

// Another program or the editor changes a line far above what is shown: the
// rows in view stay as they were, where they were.
void TestMarkdownPreview::anEditFarAboveKeepsTheRowsInView()
{
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("line %1 **b**\n").arg(i);
    PreviewFixture f(text);
    f.preview->scrollToBlock(2000);
    const int scroll = f.preview->verticalScrollBar()->value();
    QWidget* row = f.preview->rowFor(2000);
    QVERIFY(row && row->isVisible());
    const QPointer<QWidget> kept = row;
    const int y = row->y();
    f.store.setText(QString(text).replace(0, 6, QStringLiteral("line X")));
    QCOMPARE(f.preview->verticalScrollBar()->value(), scroll);
    QVERIFY(kept);
    QCOMPARE(f.preview->rowFor(2000), kept.data());
    QCOMPARE(kept->y(), y);
    QCOMPARE(f.preview->blocks()[0].text, QStringLiteral("line X **b**"));
}

// A table cell too long to read at once: its slices show as written
// straight away, the view scrolling with its keys while it is read, and
// formatted once its reading is done, the slice at the top of the view
// staying where it was.
void TestMarkdownPreview::aHugeTableCellShowsAtOnceThenFormatted()
{
    // Words of one length, so each slice holds as many before as after.
    QString cell;
    for (int i = 0; cell.size() <= FormattedReading::kReadAtOnceUnits; ++i)
        cell += QStringLiteral("%1 **b** ").arg(i, 6, 10, QChar(u'0'));
    PreviewFixture f(QStringLiteral("| a | b |\n|---|---|\n| %1 | c |\nafter").arg(cell));
    // The slice rows shown, top to bottom.
    const auto slices = [&f] {
        QList<TableRow*> rows = f.preview->viewport()->findChildren<TableRow*>();
        rows.removeIf([&f](TableRow* row) {
            return !row->isVisible() || !f.preview->viewport()->rect().intersects(row->geometry())
                   || row->cellText(0, 0) == u"a";
        });
        std::sort(rows.begin(), rows.end(), [](TableRow* a, TableRow* b) { return a->y() < b->y(); });
        return rows;
    };
    const auto asWritten = [&] {
        const QList<TableRow*> rows = slices();
        return !rows.isEmpty() && std::all_of(rows.cbegin(), rows.cend(), [](TableRow* row) {
            return row->cellText(0, 0).contains(QStringLiteral(" **b** "));
        });
    };
    // Which of the cell's words is at the view's top, about: its words are
    // numbered.
    const auto wordAtTop = [&] {
        TableRow* top = slices().value(0);
        const QStringList words =
            top->cellText(0, 0).split(u' ', Qt::SkipEmptyParts).filter(QRegularExpression("^\\d+$"));
        const double into = double(-top->y()) / top->height();
        return words.first().toInt() + into * (words.last().toInt() - words.first().toInt());
    };
    // Shown before the event loop turned once.
    QVERIFY(asWritten());
    QVERIFY(!f.preview->seamsSettled());

    // The event loop turns and the keys scroll while the cell is read.
    int turnsAsWritten = 0;
    QTimer turns;
    connect(&turns, &QTimer::timeout, this, [&] { turnsAsWritten += asWritten() ? 1 : 0; });
    turns.start(0);
    QTRY_VERIFY_WITH_TIMEOUT(turnsAsWritten > 0, 5'000);
    f.preview->setFocus();
    const int scrolled = f.preview->verticalScrollBar()->value();
    for (int page = 0; page < 5; ++page)
        QTest::keyClick(f.preview.get(), Qt::Key_PageDown);
    QTest::keyClick(f.preview.get(), Qt::Key_Down);
    QVERIFY(f.preview->verticalScrollBar()->value() > scrolled);
    const bool stillReading = !f.preview->seamsSettled();
    const double before = wordAtTop();

    QTRY_VERIFY_WITH_TIMEOUT(f.preview->seamsSettled(), 20'000);
    turns.stop();
    QVERIFY(turnsAsWritten > 1);
    // What was at the top stays there (a slice shows about 60 words).
    if (stillReading)
        QVERIFY2(std::abs(wordAtTop() - before) < 12, qPrintable(QStringLiteral("%1 %2").arg(wordAtTop()).arg(before)));
    const QList<TableRow*> read = slices();
    QVERIFY(!read.isEmpty());
    for (TableRow* row : read) {
        QVERIFY2(row->cellText(0, 0).contains(QStringLiteral(" b ")), qPrintable(row->cellText(0, 0).left(40)));
        QTextDocument& document = row->cell(0, 0);
        bool bold = false;
        for (auto it = document.begin().begin(); !it.atEnd(); ++it) {
            QVERIFY(!it.fragment().text().contains(u'*'));
            bold = bold || (it.fragment().text() == u"b" && it.fragment().charFormat().fontWeight() > QFont::Normal);
        }
        QVERIFY(bold);
    }

    // A line typed after the table leaves the cell read: slices made
    // afterwards show it formatted at once.
    f.store.setText(f.store.text() + QStringLiteral("\nmore"));
    QCOMPARE(f.preview->blocks().size(), 3);
    for (int page = 0; page < 10; ++page)
        QTest::keyClick(f.preview.get(), Qt::Key_PageDown);
    QVERIFY(f.preview->seamsSettled());
    QVERIFY(!slices().isEmpty());
    QVERIFY(slices().last()->cellText(0, 0).contains(QStringLiteral(" b ")));
}

// The note changes while the view is hidden (the panel closed, another tool
// in front): shown again, it shows the note as it is now, and its rows act
// on that text.
void TestMarkdownPreview::aHiddenViewShowsTheLatestNote_data()
{
    QTest::addColumn<bool>("windowHidden");
    QTest::addColumn<bool>("otherNote");
    QTest::addColumn<bool>("askedWhileHidden");
    QTest::newRow("the view hidden, its note edited") << false << false << false;
    QTest::newRow("its window hidden, another note made current") << true << true << false;
    QTest::newRow("its window hidden, its blocks asked for before it shows") << true << false << true;
}

void TestMarkdownPreview::aHiddenViewShowsTheLatestNote()
{
    QFETCH(bool, windowHidden);
    QFETCH(bool, otherNote);
    QFETCH(bool, askedWhileHidden);
    NotesStateFixture f;
    f.store.setText(QStringLiteral("# First\n- [ ] one\n"));
    QWidget window;
    window.resize(300, 400);
    auto* preview = new MarkdownPreview(f.state, &window);
    preview->resize(300, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget& hidden = windowHidden ? window : static_cast<QWidget&>(*preview);
    hidden.hide();
    QVERIFY(!preview->isVisible());

    f.store.setText(QStringLiteral("# Second\n- [ ] two\n"));
    const QString latest = QStringLiteral("# Third\n- [ ] three\nmore\n");
    if (otherNote)
        f.store.newNote(latest);
    else
        f.store.setText(latest);
    if (askedWhileHidden) {
        QCOMPARE(preview->blocks(), MarkdownBlock::parse(latest));
    }
    hidden.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // What shows, before anything is asked of the view.
    QStringList shown;
    for (SelectableText* text : preview->viewport()->findChildren<SelectableText*>()) {
        if (text->isVisibleTo(&window))
            shown.append(text->text());
    }
    std::sort(shown.begin(), shown.end());
    QCOMPARE(shown, (QStringList {QStringLiteral("Third"), QStringLiteral("more"), QStringLiteral("three")}));
    auto* item = qobject_cast<CheckRow*>(preview->rowFor(1));
    QVERIFY(item);
    item->activate();
    QCOMPARE(f.store.text(), QStringLiteral("# Third\n- [x] three\nmore\n"));
}

void TestMarkdownPreview::longParagraphGoesOneWay_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("rightToLeft");
    // Mixed words, so pieces start with either script.
    const auto mixed = [](const QString& first, const QString& words) {
        QString text = first;
        while (text.size() < 54'000)
            text += words;
        return text;
    };
    const QString hebrew =
        mixed(QStringLiteral("\u05E9\u05DC\u05D5\u05DD "), QStringLiteral("abc def \u05D0\u05D1 12 "));
    const QString arabic =
        mixed(QStringLiteral("42 \u0645\u0631\u062D\u0628\u0627 "), QStringLiteral("word more \u0628\u064E "));
    const QString latin = mixed(QStringLiteral("hello "), QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05D0\u05D1 x "));
    // Every shape a long text is cut in: its own pieces, a code line's, a
    // table cell's slices.
    const QList<std::pair<const char*, std::function<QString(const QString&)>>> shapes = {
        {"paragraph", [](const QString& t) -> QString { return t; }},
        {"list item", [](const QString& t) -> QString { return QStringLiteral("- ") + t; }},
        {"check item", [](const QString& t) -> QString { return QStringLiteral("- [ ] ") + t; }},
        {"quote", [](const QString& t) -> QString { return QStringLiteral("> ") + t; }},
        {"heading", [](const QString& t) -> QString { return QStringLiteral("## ") + t; }},
        {"code line",
         [](const QString& t) -> QString { return QStringLiteral("```\n") + t + QStringLiteral("\n```"); }},
        {"table cell", [](const QString& t) -> QString { return QStringLiteral("| ") + t + QStringLiteral(" |"); }},
    };
    for (const auto& [shape, wrap] : shapes) {
        QTest::addRow("%s, Hebrew first", shape) << wrap(hebrew) << true;
        QTest::addRow("%s, Arabic after digits", shape) << wrap(arabic) << true;
        QTest::addRow("%s, Latin first", shape) << wrap(latin) << false;
    }
    QTest::newRow("paragraph, Arabic after digits and marks")
        << mixed(QStringLiteral("42 **\u0645\u0631\u062D\u0628\u0627** "), QStringLiteral("word more \u0628\u064E "))
        << true;
}

// A text long enough to come in pieces goes one way in every piece: that of
// its first strong letter, as it would laid out whole.
void TestMarkdownPreview::longParagraphGoesOneWay()
{
    QFETCH(QString, text);
    QFETCH(bool, rightToLeft);
    PreviewFixture f(text + QStringLiteral("\n\nnext"));
    f.preview->resize(300, 20'000);
    QTRY_VERIFY_WITH_TIMEOUT(f.preview->seamsSettled(), 20'000);
    QTest::qWait(0);
    const Qt::LayoutDirection expected = rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
    int pieces = 0;
    for (SelectableText* shown : f.preview->viewport()->findChildren<SelectableText*>()) {
        if (shown->text() == QStringLiteral("next"))
            continue;
        if (shown->boxCount() == 1)
            shown->heightForWidth(shown->width());
        for (int box = 0; box < shown->boxCount(); ++box) {
            QTextDocument& document = shown->document(box);
            if (document.isEmpty())
                continue;
            ++pieces;
            document.size();
            const QTextBlock block = document.begin();
            QCOMPARE(block.textDirection(), expected);
            // Aligned to the side it starts from.
            const QTextLine first = block.layout()->lineAt(0);
            const QString where = document.toPlainText().left(20);
            if (rightToLeft)
                QVERIFY2(first.naturalTextRect().right() > document.textWidth() - 2, qPrintable(where));
            else
                QVERIFY2(first.naturalTextRect().left() < 2, qPrintable(where));
        }
    }
    QVERIFY(pieces > 5);
}

void TestMarkdownPreview::overlongClustersShowPlainerAndCopyWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("a letter under 50,000 accents") << u'e' + QString(50'000, QChar(0x0301));
    QTest::newRow("Arabic with 30,000 harakat") << QStringLiteral("\u0628") + QString(30'000, QChar(0x064E));
    QString joined;
    while (joined.size() < 30'000)
        joined += QStringLiteral("\U0001F468\u200D");
    QTest::newRow("emoji joined by ZWJ") << joined;
    QTest::newRow("in a code block") << QStringLiteral("```\na") + QString(20'000, QChar(0x0308)) + QStringLiteral("\n```");
}

// A grapheme cluster of thousands of units shows in pieces laid out in
// bounded time, each shaped in short runs, and wraps where it is a chain of
// emoji; a copy of it all is the note's text exactly.
void TestMarkdownPreview::overlongClustersShowPlainerAndCopyWhole()
{
    QFETCH(QString, text);
    PreviewFixture f(text);
    f.preview->resize(300, 20'000);
    QTRY_VERIFY_WITH_TIMEOUT(f.preview->seamsSettled(), 20'000);
    QTest::qWait(0);
    // The note is one block: every text in view is one of its pieces.
    QList<SelectableText*> texts = f.preview->viewport()->findChildren<SelectableText*>();
    std::sort(texts.begin(), texts.end(), [](SelectableText* a, SelectableText* b) {
        return a->mapTo(a->window(), QPoint()).y() < b->mapTo(b->window(), QPoint()).y();
    });
    QVERIFY(!texts.isEmpty());
    QString copied;
    for (SelectableText* t : texts) {
        // Shaped in short runs: a block holds many fragments.
        int fragments = 0;
        for (auto it = t->document().begin().begin(); !it.atEnd(); ++it)
            ++fragments;
        QVERIFY2(fragments > 1 || t->document().characterCount() < PreviewPieces::kClusterUnits, qPrintable(QString::number(fragments)));
        t->selectAll();
        copied += t->selectedText();
    }
    const QString expected = text.startsWith(QStringLiteral("```")) ? text.sliced(4, text.size() - 8) : text;
    QCOMPARE(copied.size(), expected.size());
    QVERIFY(copied == expected);
}

void TestMarkdownPreview::colourEmojiShowAsQtDrawsThem_data()
{
    QTest::addColumn<QString>("markdown");
    const QString flags = QStringLiteral("\U0001F1EB\U0001F1F7\U0001F1EF\U0001F1F5");
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString tones = QStringLiteral("\U0001F44B\U0001F3FD\U0001F44D\U0001F3FF\u2764\uFE0F");
    QTest::newRow("flags that wrap") << flags.repeated(12);
    QTest::newRow("among words") << QStringLiteral("Party time ") + flags + QStringLiteral(" and ") + family
            + QStringLiteral(" with ") + tones + QStringLiteral(" more words here");
    QTest::newRow("bold") << QStringLiteral("**bold ") + tones + family + QStringLiteral("** plain");
    QTest::newRow("italic") << QStringLiteral("*leaning ") + tones + family + QStringLiteral("* plain");
    QTest::newRow("code") << QStringLiteral("some `code ") + flags + family + QStringLiteral("` and more words");
    QTest::newRow("struck through") << QStringLiteral("~~gone ") + tones.repeated(3) + QStringLiteral("~~");
    QTest::newRow("right to left") << QStringLiteral("\u0645\u0631\u062D\u0628\u0627 ") + flags
            + QStringLiteral(" \u0639\u0627\u0644\u0645");
    QTest::newRow("after a line break") << QStringLiteral("first ") + tones + QStringLiteral("  \nsecond ") + flags;
    // Chains joined by ZWJ, tags and keycaps, each one character: some the
    // emoji font draws as one picture, some as several side by side.
    const QString couple = QStringLiteral("\U0001F469\u200D\u2764\uFE0F\u200D\U0001F468");
    const QString work = QStringLiteral("\U0001F469\u200D\U0001F4BB\U0001F469\U0001F3FD\u200D\U0001F680"
                                        "\U0001F468\U0001F3FF\u200D\U0001F373");
    const QString banners = QStringLiteral("\U0001F3F3\uFE0F\u200D\U0001F308\U0001F3F4\U000E0067\U000E0062"
                                           "\U000E0065\U000E006E\U000E0067\U000E007F\U0001F3F4\u200D\u2620\uFE0F");
    const QString keycaps = QStringLiteral("1\uFE0F\u20E3#\uFE0F\u20E3*\uFE0F\u20E3");
    QTest::newRow("ZWJ families that wrap") << QStringLiteral("Us ") + QString(family + couple).repeated(8);
    QTest::newRow("ZWJ work and tones") << QStringLiteral("Team ") + work.repeated(3) + QStringLiteral(" done");
    QTest::newRow("ZWJ and tag flags") << QStringLiteral("Flags ") + banners.repeated(3) + flags;
    QTest::newRow("keycaps") << QStringLiteral("Press ") + keycaps.repeated(3) + QStringLiteral(" then go");
    QTest::newRow("ZWJ chains struck and bold") << QStringLiteral("~~gone ") + family + work + QStringLiteral("~~ **")
                                                       + couple + banners + QStringLiteral("**");
    QTest::newRow("ZWJ chains right to left") << QStringLiteral("\u05E9\u05DC\u05D5\u05DD ") + family + work
                                                     + QStringLiteral(" \u05E2\u05D5\u05DC\u05DD ") + couple + keycaps;
}

// Colour emoji are laid out as stand-ins and drawn from kept pictures: what
// shows is what Qt draws from the text itself, and a copy is the text.
void TestMarkdownPreview::colourEmojiShowAsQtDrawsThem()
{
    QFETCH(QString, markdown);
    // In the face the app shows text in.
    QVERIFY2(Fonts::registerRounded(), "the rounded font is not installed");
    const QList<InlineRun> runs = renderInlineMarkdown(markdown);
    SelectableText text;
    text.setRuns(runs, previewFont(), previewCodeFont());
    text.resize(260, 300);
    QImage drawn(text.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    text.render(&drawn, {}, {}, QWidget::DrawChildren);

    // The same runs laid out by Qt from the text itself.
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(previewFont());
    QTextCursor cursor(&document);
    QString written;
    for (const InlineRun& run : runs) {
        QTextCharFormat format;
        if (run.code) {
            format.setFont(previewCodeFont());
        } else {
            format.setFontWeight(run.bold ? QFont::Bold : previewFont().weight());
            format.setFontItalic(run.italic);
        }
        format.setFontStrikeOut(run.strike);
        QString shown = run.text;
        if (!PreviewPieces::overlongClusters(shown).isEmpty())
            shown.replace(QChar(0x200D), QChar(0x200C));
        cursor.insertText(shown, format);
        written += run.text;
    }
    document.setTextWidth(260);
    QImage direct(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    direct.fill(Qt::transparent);
    {
        QPainter painter(&direct);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = text.palette();
        context.palette.setColor(QPalette::Text, PanelPalette::primary(text.palette()));
        document.documentLayout()->draw(&painter, context);
    }
    // Each emoji's picture lands on the pixels Qt draws it on, ZWJ chains
    // of several glyphs and the lines struck through them included.
    const PixelCompare pixels(drawn, direct, 8);
    QVERIFY(pixels.inked > 10);
    QVERIFY2(pixels.apart * 1000 <= pixels.inked,
             qPrintable(QStringLiteral("%1 of %2").arg(pixels.apart).arg(pixels.inked)));
    QCOMPARE(text.text(), written);
    text.selectAll();
    QCOMPARE(text.selectedText(), written);
}

QTEST_MAIN(TestMarkdownPreview)
#include "tst_markdownpreview.moc"
