#pragma once

#include <QLineEdit>

#include <optional>

// The single-line field of the panel's tools (the browser's address, the
// to-do add row): borderless, without background, in the rounded face,
// long text cut at the tail, with the caret in the accent.
//
// Its text is the caller's: every edit reports it at once (textEdited), and
// setBoundText writes a change from outside only when it differs from what the
// field holds, so the caret and selection stay put while the user types.
// Only the Return key submits; after a submit the field gives up the focus
// unless it was made to keep it.
class SteadyTextField : public QLineEdit
{
    Q_OBJECT
public:
    SteadyTextField(const QString& placeholder, double size, std::optional<QString> label, bool keepsFocus,
                    QWidget* parent = nullptr);

    void setBoundText(const QString& text);
    bool keepsFocus() const { return m_keepsFocus; }
    void setKeepsFocus(bool keeps) { m_keepsFocus = keeps; }
    // The caret's colour: the accent of the palette.
    QColor caretColor() const;
    // Where the caret is drawn, one point wide.
    QRect caretRect() const;

    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // Return was pressed: the text is current, the focus not yet given up.
    void submitted();
    // Editing began (true) or ended (false). True may come twice in a row.
    void editingChanged(bool editing);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_keepsFocus;
};
