#pragma once

#include "notes/InlineMarkdown.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <thread>

// A text of inline markdown read as a whole (see FormattedText), for a
// paragraph or a table cell of the formatted view. One too long to read at
// once is read on a thread of its own: reading tens of megabytes takes
// seconds, so it shows as written meanwhile (its marks visible) and `read`
// says when its reading came. The thread reads only its own share of the
// source; the reading dropped stops it.
class FormattedReading : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype kReadAtOnceUnits = 1'000'000;

    explicit FormattedReading(const QString& source, QObject* parent = nullptr);
    ~FormattedReading() override;

    const QString& source() const { return m_source; }
    // Whether the text is read (else it shows as written).
    bool isRead() const { return m_read; }
    const FormattedText& text() const { return *m_text; }
    // The text as it reads now, for a thread to lay out while this one goes
    // on (the reading's arrival replaces it here, not there).
    std::shared_ptr<const FormattedText> shared() const { return m_text; }

Q_SIGNALS:
    // The reading came: text() is formatted now.
    void read();

private:
    QString m_source;
    std::shared_ptr<const FormattedText> m_text;
    bool m_read = true;
    std::thread m_reader;
    std::atomic<bool> m_stop {false};
};
