#pragma once

#include "notes/TextRange.h"

#include <QList>
#include <QString>

// The eighteen buttons of the notes formatting bar, in order, with what each
// writes. The bar only lays them out: a button shows its symbol (or its short
// text when it has no symbol), its label is the tooltip and accessible name,
// and a click applies it to the note's text and selection.
struct FormattingButton {
    enum class Command { wrap, linePrefix, insertBlock, clear };

    int group = 1;       // 1 to 4; the bar puts a divider between groups
    QString label;
    QString symbol;      // a symbol name, empty for a text button
    QString text;        // the short text of a button without a symbol
    Command command = Command::wrap;
    QString marker;      // wrap: the prefix; linePrefix: the line marker; insertBlock: the block
    QString suffix;      // wrap only
    QString placeholder; // wrap only: inserted and selected when nothing is selected

    friend bool operator==(const FormattingButton&, const FormattingButton&) = default;
};

const QList<FormattingButton>& formattingButtons();

// The new text and selection after one click of the button.
TextEdit applyFormattingButton(const FormattingButton& button, const QString& text,
                               std::optional<TextRange> selection);
