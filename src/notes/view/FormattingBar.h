#pragma once

#include <QList>
#include <QWidget>

class NotesViewModel;
class ToolButton;

// The eighteen formatting buttons in their four groups, laid out from the
// model's table. While the formatted view shows, the whole bar, dividers
// included, is disabled and drawn at 0.35.
class FormattingBar : public QWidget
{
    Q_OBJECT
public:
    explicit FormattingBar(NotesViewModel& state, QWidget* parent = nullptr);

    const QList<ToolButton*>& buttons() const { return m_buttons; }
    double opacity() const;

private:
    void follow(bool preview);

    NotesViewModel& m_state;
    QList<ToolButton*> m_buttons;
};
