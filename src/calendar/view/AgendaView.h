#pragma once

#include "calendar/AgendaEvent.h"

#include <QScrollArea>

class QVBoxLayout;

// Text in the secondary colour of the current appearance, centred and
// wrapped onto as many lines as it needs.
class SecondaryText : public QWidget
{
    Q_OBJECT
public:
    explicit SecondaryText(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    // Space above the text.
    void setTopInset(int inset);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
    int m_topInset = 0;
};

// One event of the agenda: its calendar's colour as a bar, "all day" or its
// start time, and its title, read out as one element.
class AgendaRow : public QWidget
{
    Q_OBJECT
public:
    AgendaRow(const AgendaEvent& event, const QString& startText, int timeWidth, QWidget* parent = nullptr);
    // The width of the time column that holds all of these texts.
    static int timeWidth(const QStringList& startTexts);

    const AgendaEvent& event() const { return m_event; }
    QString startText() const { return m_startText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AgendaEvent m_event;
    QString m_startText;
    int m_timeWidth;
};

// The selected day's events under the grid, scrolling without bars; a day
// without events says so, and a day not read yet waits quietly. It is a Tab
// stop, for scrolling with the keys, only while it has more than it shows.
class AgendaView : public QScrollArea
{
    Q_OBJECT
public:
    static const QString kNotAnsweringText;
    static const QString kStaleText;

    explicit AgendaView(QWidget* parent = nullptr);

    // The rows are rebuilt only when the list changed. `stale`: they were
    // read while a calendar's service was away, and a line above says so.
    void showEvents(const QList<AgendaEvent>& events, const QStringList& startTexts, const QString& emptyText,
                    bool stale = false);
    // Said while the selected day's month is being read.
    void showLoading();
    // Said in place of the day's agenda while the service isn't answering.
    void showNotAnswering();

    QList<AgendaRow*> rows() const { return m_rows; }

    // It takes the height that is left, down to none at all.
    QSize minimumSizeHint() const override { return {0, 0}; }
    // The text shown in place of rows, or empty.
    QString message() const;
    // The line above the rows, or empty.
    QString note() const;

protected:
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void clearRows();
    void showMessage(const QString& text);
    void updateTabStop();

    QWidget* m_column;
    QVBoxLayout* m_layout;
    SecondaryText* m_note;
    SecondaryText* m_message;
    QList<AgendaRow*> m_rows;
    QList<AgendaEvent> m_shown;
    QStringList m_shownTimes;
};
