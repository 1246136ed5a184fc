#pragma once

#include "todo/view/PieceEdit.h"

// The field of the add row: one line, borderless, in the rounded face, with
// the caret in the accent, like the panel's other fields. A to-do may be as
// long as the user likes, and a line field lays out its whole line on every
// key and every blink of the caret; this one holds the text in bounded
// pieces (see PieceEdit) and shows the piece that holds the caret, so
// megabytes cost what a sentence does. Keys move through the text as in a
// line field: the breaks between pieces take no key of their own.
class AddField : public PieceEdit
{
    Q_OBJECT
public:
    explicit AddField(const QString& placeholder, QWidget* parent = nullptr);

    bool isEmpty() const;
    // Where the caret is drawn, one point wide, in the viewport.
    QRect caretRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // Return was pressed: the text is current; the field keeps the focus.
    void submitted();
    // The user changed the text.
    void edited();
    // Editing began (true) or ended (false). True may come twice in a row.
    void editingChanged(bool editing);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Across a break between pieces: the caret moves on to the next
    // character of the text, and a deletion takes that character.
    bool stepOverPieceBreak(QKeyEvent* event);
};
