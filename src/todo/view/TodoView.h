#pragma once

#include "panel/AlertHost.h"
#include "todo/TodoItem.h"
#include "todo/view/AddField.h"
#include "todo/view/TimeCard.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class AppModel;
class ClearButton;
class HeaderSubtitle;
class Prefs;
class QLabel;
class SymbolButton;
class TodoList;
class TodoStore;

// The to-do tool: the header with the number of open items, the add row on
// its card, and the list on the page; "Remind Me At…" lays a time card over
// the bottom of the list. Every action is one operation of the store.
class TodoView : public QWidget
{
    Q_OBJECT
public:
    explicit TodoView(AppModel& model, QWidget* parent = nullptr);
    // Without preferences, what is typed in the add field lives as long as the view.
    TodoView(TodoStore& store, QWidget* parent = nullptr, Prefs* prefs = nullptr);
    ~TodoView() override;

    TodoStore& store() const { return m_store; }
    TodoList* list() const { return m_list; }
    AddField* addField() const { return m_field; }
    SymbolButton* addButton() const { return m_addButton; }
    ClearButton* clearButton() const { return m_clear; }
    HeaderSubtitle* subtitle() const { return m_subtitle; }
    // The time card while one is open.
    TimeCard* timeCard() const { return m_card; }

    // "All done" with nothing open, else "N left".
    static QString subtitleText(qsizetype openCount);
    // What the tool says while the list can't be shown (being read, or too
    // large to read); empty when it can. Shown above the list.
    static QString noticeText(const TodoStore& store);
    QLabel* notice() const { return m_notice; }

    // Tests see alerts instead of windows.
    void setAlertSink(AlertHost::AlertSink sink) { m_alerts.setAlertSink(std::move(sink)); }
    // What is said of another program's version kept beside the list.
    static Alert keptAsideAlert(const QString& path);
    // Items changed here and in another program at once, where ours was
    // kept: each named as shown here, with the other program's version.
    static Alert changedOnBothSidesAlert(const QStringList& shown, const QList<TodoItem>& theirs);

    // Opens the time card for `item`, replacing an open one.
    void pickTime(const TodoItem& item);
    // Closes the card; the keyboard goes back to the row it was opened from.
    void closeTimeCard();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void addDraft();
    void clearDraft();
    // Keeps what the add field holds for the next showing: in the
    // preferences, or, too long for them, added to the list.
    void keepDraft();
    void updateSubtitle();
    void updateReadiness();
    void updateClear();
    void placeCard();
    void dropCard();

    TodoStore& m_store;
    Prefs* m_prefs;
    bool m_typing = false;
    bool m_overField = false;
    HeaderSubtitle* m_subtitle;
    QWidget* m_addRow;
    SymbolButton* m_addButton;
    AddField* m_field;
    ClearButton* m_clear;
    QLabel* m_notice;
    QWidget* m_page;
    TodoList* m_list;
    QPointer<TimeCard> m_card;
    AlertHost m_alerts;
};
