#include "todo/view/PieceEdit.h"

#include "todo/TodoText.h"

#include <QMimeData>
#include <QTextBlock>

PieceEdit::PieceEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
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
    m_original = text;
    setPlainText(toBlocks(text));
    document()->setModified(false);
}

QString PieceEdit::itemText() const
{
    // Unchanged, the text goes back exactly as it came, whatever it holds.
    if (!document()->isModified())
        return m_original;
    return joined(0, document()->characterCount() - 1);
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
    data->setText(joined(cursor.selectionStart(), cursor.selectionEnd()));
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
