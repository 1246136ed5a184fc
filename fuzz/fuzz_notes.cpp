// Feeds arbitrary text, as raw UTF-16 so that lone surrogates and every line
// break turn up, through the block parser, check toggling and every button of
// the formatting bar. Checks: ticking a check item flips exactly one box of
// its line, and an open item's own; every returned selection lies inside
// the returned text and never splits a surrogate pair the input didn't split;
// the editor's text map agrees with a fresh map of the stored text after any
// reported change or pushed text, and the pushed edit turns the old display
// into the new one.

#include "notes/EditorText.h"
#include "notes/FormattingButton.h"
#include "notes/MarkdownBlock.h"
#include "notes/NoteImport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool splitsPair(const QString& text, qsizetype at)
{
    return at > 0 && at < text.size() && text[at - 1].isHighSurrogate() && text[at].isLowSurrogate();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > 200'000)
        return 0;
    // The first four bytes choose a selection; the rest is the text.
    const qsizetype a = data[0] | (data[1] << 8);
    const qsizetype b = data[2] | (data[3] << 8);
    QString text((size - 4) / 2, Qt::Uninitialized);
    std::memcpy(text.data(), data + 4, size_t(text.size()) * 2);

    const QList<MarkdownBlock> blocks = MarkdownBlock::parse(text);
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const MarkdownBlock& block = blocks[i];
        if (block.kind == MarkdownBlock::Kind::image)
            check(block.url.scheme() == u"http" || block.url.scheme() == u"https");
        if (block.kind != MarkdownBlock::Kind::check)
            continue;
        const QString toggled = toggleCheck(text, block.line);
        check(toggled.size() == text.size());
        // Exactly one box of the line flips: its first open one, else its
        // first ticked one.
        int differences = 0;
        for (qsizetype c = 0; c < text.size(); ++c) {
            if (toggled[c] != text[c]) {
                check((text[c] == u' ' && toggled[c] == u'x')
                      || ((text[c] == u'x' || text[c] == u'X') && toggled[c] == u' '));
                ++differences;
            }
        }
        check(differences == 1);
        const QList<MarkdownBlock> again = MarkdownBlock::parse(toggled);
        check(again.size() == blocks.size());
        check(again[i].kind == MarkdownBlock::Kind::check && again[i].line == block.line);
        // An open item's own box is its line's first open one, so it is the
        // one ticked.
        if (!block.done) {
            MarkdownBlock flipped = block;
            flipped.done = true;
            check(again[i] == flipped);
        }
    }
    toggleCheck(text, int(a) - 1);

    const qsizetype start = std::min(a, b);
    const TextRange selection{start, std::max(a, b) - start};
    const bool inputSplits = selection.end() <= text.size()
        && (splitsPair(text, selection.location) || splitsPair(text, selection.end()));
    for (const FormattingButton& button : formattingButtons()) {
        const TextEdit edit = applyFormattingButton(button, text, selection);
        check(edit.selection.location >= 0 && edit.selection.length >= 0);
        check(edit.selection.end() <= edit.text.size());
        if (!inputSplits)
            check(!splitsPair(edit.text, edit.selection.location) && !splitsPair(edit.text, edit.selection.end()));
    }

    EditorText editor(text);
    check(editor.display().size() == editor.displayLength());
    for (qsizetype d = 0; d <= editor.displayLength(); d += 1 + d / 8)
        check(editor.toDisplay(editor.toStored(d)) == d);
    const qsizetype length = editor.displayLength();
    const qsizetype position = a % (length + 1);
    const qsizetype removed = b % (length - position + 1);
    // What a document reports holds no CR or LF: its breaks are U+2029.
    QString added = text.mid(b % (text.size() + 1), a % 7);
    for (QChar& c : added) {
        if (c == u'\r' || c == u'\n')
            c = QChar::ParagraphSeparator;
    }
    editor.documentChanged(position, removed, added);
    check(editor.display() == EditorText(editor.stored()).display());

    const QString before = editor.display();
    const TextEdit pushed = applyFormattingButton(formattingButtons()[a % formattingButtons().size()],
                                                  editor.stored(), selection);
    const EditorText::DisplayEdit edit = editor.setStored(pushed.text);
    check(editor.stored() == pushed.text);
    check(editor.display() == EditorText(pushed.text).display());
    check(QString(before).replace(edit.position, edit.removed, editor.display(edit.position, edit.position + edit.added))
          == editor.display());

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const NoteImportResult imported = importNoteBytes(bytes, QStringLiteral("fuzz.md")))
        check(!imported.note->text.contains(QChar(0)));
    return 0;
}
