/*
 * Defines the formatting buttons as data and carries out the edit a button stands for. Three small
 * helpers fill in the fields each kind of command needs, and the list is built from them in group
 * order, 1 to 4. `applyFormattingButton` then picks the editing function by the button's command
 * and passes it the stored markers, so a new button of a known kind needs only a new entry in the
 * list.
 */
#include "notes/FormattingButton.h"

#include "notes/InlineWrap.h"
#include "notes/LineFormatting.h"

namespace {

using Command = FormattingButton::Command;

FormattingButton wrap(int group, const char* label, const char* symbol, const QString& prefix,
                      const QString& suffix, const char* placeholder)
{
    // Fields are filled by position, so their order must match the struct. Bold gets "**" as both
    // marker and suffix and "bold text" as placeholder, while its `text` field stays empty.
    return {group, QString::fromUtf8(label), QString::fromUtf8(symbol), {}, Command::wrap, prefix, suffix,
            QString::fromUtf8(placeholder)};
}

FormattingButton line(int group, const char* label, const char* symbol, const char* text, const char* marker)
{
    // The marker goes before a line, so suffix and placeholder stay empty. Heading 1 has the text
    // "H1" and no symbol; the list buttons have it the other way round.
    return {group, QString::fromUtf8(label), QString::fromUtf8(symbol), QString::fromUtf8(text), Command::linePrefix,
            QString::fromUtf8(marker), {}, {}};
}

FormattingButton block(int group, const char* label, const char* symbol, const QString& template_)
{
    // The whole template travels in the marker field, which `applyFormattingButton` later hands to
    // `insertBlock`.
    return {group, QString::fromUtf8(label), QString::fromUtf8(symbol), {}, Command::insertBlock, template_, {}, {}};
}

} // namespace

const QList<FormattingButton>& formattingButtons()
{
    // Built on the first call and kept until the program ends, so references to the list or its
    // buttons stay valid.
    static const QList<FormattingButton> buttons = {
        wrap(1, "Bold", "bold", QStringLiteral("**"), QStringLiteral("**"), "bold text"),
        wrap(1, "Italic", "italic", QStringLiteral("*"), QStringLiteral("*"), "italic text"),
        wrap(1, "Underline", "underline", QStringLiteral("<u>"), QStringLiteral("</u>"), "underlined text"),
        wrap(1, "Strikethrough", "strikethrough", QStringLiteral("~~"), QStringLiteral("~~"), "crossed out"),
        line(2, "Heading 1", "", "H1", "# "),
        line(2, "Heading 2", "", "H2", "## "),
        line(2, "Heading 3", "", "H3", "### "),
        line(3, "Bulleted list", "list.bullet", "", "- "),
        line(3, "Numbered list", "list.number", "", "1. "),
        line(3, "Checklist", "checklist", "", "- [ ] "),
        line(3, "Quote", "text.quote", "", "> "),
        wrap(3, "Link", "link", QStringLiteral("["), QStringLiteral("](https://)"), "link text"),
        block(3, "Insert image", "photo", QStringLiteral("![description](https://)")),
        block(3, "Insert divider line", "minus", QStringLiteral("---")),
        {3, QStringLiteral("Clear formatting"), QStringLiteral("eraser"), {}, Command::clear, {}, {}, {}},
        wrap(4, "Inline code", "curlybraces", QStringLiteral("`"), QStringLiteral("`"), "code"),
        wrap(4, "Code block", "curlybraces.square", QStringLiteral("```\n"), QStringLiteral("\n```"), "code"),
        block(4, "Table", "tablecells", QStringLiteral("| Column 1 | Column 2 |\n| --- | --- |\n|  |  |")),
    };
    return buttons;
}

TextEdit applyFormattingButton(const FormattingButton& button, const QString& text,
                               std::optional<TextRange> selection)
{
    switch (button.command) {
    case Command::wrap:
        return wrapSelection(text, selection, button.marker, button.suffix, button.placeholder);
    case Command::linePrefix:
        return prefixLines(text, selection, button.marker);
    case Command::insertBlock:
        // Here the marker is the template and comes first, before the note's text, unlike in the
        // calls above.
        return insertBlock(button.marker, text, selection);
    case Command::clear:
        return clearFormatting(text, selection);
    }
    return {text, clampedSelection(selection, text)};
}
