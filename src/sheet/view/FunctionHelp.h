#pragma once

#include "sheet/view/FormulaHelp.h"

#include <QAbstractButton>
#include <QWidget>

class AppModel;
class PopupCard;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SheetViewModel;

// One suggested function: its signature and, below it, what it does and how
// many values it takes. A click writes the name and "(" into the draft.
class SuggestionRow : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kHeight = 31;

    SuggestionRow(const SheetFunction& function, QWidget* parent = nullptr);
    const QString& name() const { return m_name; }
    QSize sizeHint() const override;

    // Marked as the one Return or Tab would accept.
    void setHighlighted(bool on);
    bool isHighlighted() const { return m_highlighted; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_name;
    QString m_signature;
    QString m_detail;
    bool m_highlighted = false;
};

// The help that floats over the top edge of the grid while a formula is
// typed in the bar or in a cell: the functions whose names match the letters
// just typed, else the argument help of the function whose brackets are
// open, else nothing. The argument card lets clicks fall through to the grid.
class FunctionHelp : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kListHeight = 108;

    FunctionHelp(SheetViewModel& model, AppModel& app, QWidget* parent = nullptr);

    // Accepts a suggestion: the letters typed at the end of the draft give way
    // to the name and an opening bracket; the keyboard goes to the cell's
    // editor while the cell is edited, else to the bar, and the caret to the
    // end.
    void insertFunction(const QString& name);

    // While the list shows, Down and Up move a highlight through it from the
    // editor that has the keyboard, and Return or Tab accepts the highlighted
    // function; with nothing highlighted the keys do what they always do.
    void takeKeysFrom(QWidget* editor);
    // The highlighted suggestion's row, or -1.
    int highlighted() const { return m_highlighted; }

    enum class Showing { nothing, suggestions, argumentHelp };
    Showing showing() const { return m_showing; }
    QList<SuggestionRow*> rows() const;
    QScrollArea* suggestionArea() const { return m_scroll; }
    QWidget* argumentCard() const { return m_argCard; }
    QLabel* signatureLabel() const { return m_signature; }
    QLabel* hintLabel() const { return m_hint; }

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool suggestionKey(int key);
    void highlight(int row);
    void refresh();
    void showSuggestions(const QList<SheetFunction>& functions);
    void showArgumentHelp(const FormulaHelp::ArgumentHelp& help);
    void place();

    SheetViewModel& m_model;
    AppModel& m_app;
    Showing m_showing = Showing::nothing;
    QStringList m_names; // the suggestions on show, to rebuild only on a change
    int m_highlighted = -1;

    PopupCard* m_listCard;
    QScrollArea* m_scroll;
    QWidget* m_rows;
    QVBoxLayout* m_rowsLayout;

    PopupCard* m_argCardFrame;
    QWidget* m_argCard;
    QLabel* m_signature;
    QLabel* m_hint;
};
