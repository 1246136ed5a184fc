#include "todo/view/PieceEdit.h"

#include "todo/TodoText.h"

#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>

namespace {

// The end that comes in at once: more than the editor's lines show of any
// text, little enough to lay out quickly in any.
constexpr qsizetype kTailLength = 512;
// What comes in per turn: the document's cost is per block, and a turn must
// stay short.
constexpr qsizetype kPartLength = 256 * 1024;

// The item text of document blocks: without their breaks, line separators as
// line feeds.
QString fromBlocks(QString blocks)
{
    blocks.remove(QLatin1Char('\n'));
    blocks.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return blocks;
}

} // namespace

PieceEdit::PieceEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
    m_loader.setSingleShot(true);
    m_loader.setInterval(0);
    connect(&m_loader, &QTimer::timeout, this, &PieceEdit::loadMore);
}

QString PieceEdit::toBlocks(const QString& text)
{
    const QList<qsizetype> ends = TodoText::pieceEnds(text);
    QString blocks(text.size() + ends.size(), Qt::Uninitialized);
    QChar* out = blocks.data();
    qsizetype start = 0;
    for (const qsizetype end : ends) {
        if (start > 0)
            *out++ = QLatin1Char('\n');
        for (qsizetype i = start; i < end; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c == u'\r' && i + 1 < end && text.at(i + 1) == u'\n')
                continue; // CR LF is one break
            if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator)
                *out++ = QChar(QChar::LineSeparator);
            else
                *out++ = QChar(c);
        }
        start = end;
    }
    blocks.truncate(out - blocks.constData());
    return blocks;
}

void PieceEdit::setItemText(const QString& text)
{
    m_loader.stop();
    m_original = text;
    QString blocks = toBlocks(text);
    m_head.clear();
    m_headLoaded = 0;
    if (blocks.size() > kTailLength) {
        const qsizetype cut = blocks.lastIndexOf(QLatin1Char('\n'), blocks.size() - kTailLength);
        if (cut > 0) {
            m_head = blocks.first(cut);
            // An empty block before the end for the beginning to come into:
            // the blocks on screen are never split, so they keep their
            // layout.
            blocks = blocks.sliced(cut);
        }
    }
    setPlainText(blocks);
    // The few blocks shown first keep their glyphs: Qt measures colour emoji
    // again each time a line is shaped.
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
    document()->setModified(false);
    if (m_head.isEmpty())
        return;
    m_landing = QTextCursor(document());
    m_landing.setKeepPositionOnInsert(true);
    // Undoing a part that came in would take text the user never removed.
    document()->setUndoRedoEnabled(false);
    m_loader.start();
}

void PieceEdit::loadMore()
{
    // The next part, ending where a block does; the last one goes into the
    // empty block itself.
    qsizetype to = m_head.size();
    if (to - m_headLoaded > kPartLength) {
        const qsizetype split = m_head.indexOf(QLatin1Char('\n'), m_headLoaded + kPartLength);
        if (split >= 0)
            to = split + 1;
    }
    // The view stays on the blocks it shows, and a text as it came in is
    // still unchanged; the caret and the selection move with their text.
    QScrollBar* bar = verticalScrollBar();
    const QTextBlock top = firstVisibleBlock();
    const int linesIntoTop = bar->value() - top.firstLineNumber();
    const int topFromEnd = document()->blockCount() - top.blockNumber();
    const bool modified = document()->isModified();
    const int at = m_landing.position();
    QTextCursor cursor(document());
    cursor.setPosition(at);
    cursor.insertText(QStringView(m_head).sliced(m_headLoaded, to - m_headLoaded).toString());
    m_landing.setPosition(at + int(to - m_headLoaded));
    m_headLoaded = to;
    document()->setModified(modified);
    const QTextBlock sameTop = document()->findBlockByNumber(document()->blockCount() - topFromEnd);
    bar->setValue(sameTop.firstLineNumber() + linesIntoTop);
    if (m_headLoaded < m_head.size()) {
        m_loader.start();
        return;
    }
    m_head.clear();
    m_head.squeeze();
    m_headLoaded = 0;
    m_landing = QTextCursor();
    document()->setUndoRedoEnabled(true);
}

QString PieceEdit::itemText() const
{
    // Unchanged, the text goes back exactly as it came, whatever it holds.
    if (!document()->isModified())
        return m_original;
    return textOf(0, document()->characterCount() - 1);
}

QString PieceEdit::textOf(int from, int to) const
{
    // The beginning still to come in counts where it will go.
    if (!isLoading() || m_landing.position() < from || m_landing.position() > to)
        return joined(from, to);
    const int at = m_landing.position();
    return joined(from, at) + fromBlocks(m_head.sliced(m_headLoaded)) + joined(at, to);
}

QString PieceEdit::joined(int from, int to) const
{
    QString text;
    text.reserve(to - from);
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        const int start = std::max(from, block.position()) - block.position();
        const int end = std::min(to, block.position() + block.length() - 1) - block.position();
        if (end > start)
            text += block.text().sliced(start, end - start);
    }
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

QMimeData* PieceEdit::createMimeDataFromSelection() const
{
    // A copy holds the text as it is: no break where one block ends.
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(textOf(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void PieceEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText())
        return;
    // Pasted text gets the same shape as the item's: bounded blocks, line
    // breaks as separators.
    textCursor().insertText(toBlocks(source->text()));
    ensureCursorVisible();
}
