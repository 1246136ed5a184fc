#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <atomic>
#include <deque>
#include <optional>

// The inline text of a formatted-view row: "<u>" and "</u>" both switch
// underlining, and each piece between them is read as inline markdown only
// (emphasis, strong, "~~" strikethrough, code spans, links). Block syntax
// ("# ", "1. ", "> ", "***"), HTML and the underscore underline are never
// interpreted, and white space is kept as typed.
struct InlineRun {
    QString text;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool code = false;
    bool underline = false;
    QString link; // the link's address as written; empty when the run is no link

    friend bool operator==(const InlineRun&, const InlineRun&) = default;
};

QList<InlineRun> renderInlineMarkdown(const QString& source);

// A text far longer than ordinary ones, read once as a whole (as
// renderInlineMarkdown reads it): the text it shows and the look of each
// stretch, so any stretch can be shown as it shows within the whole,
// wherever it starts and ends, inside a span too.
class FormattedText
{
public:
    FormattedText() = default;
    // A reading that `stop` turns true cuts short: it is of no use.
    explicit FormattedText(const QString& source, const std::atomic<bool>* stop = nullptr);
    // The source shown as written, one plain run: what a text far too long
    // to read at once shows until its reading is done.
    static FormattedText asWritten(const QString& source);

    // The shown text, and the runs of its units [from, to).
    const QString& text() const { return m_text; }
    QList<InlineRun> runs(qsizetype from, qsizetype to) const;

private:
    // Eight bytes a look: its start (a note holds far fewer than 2^32
    // units), its flags in the low bits and its link's index plus one above.
    struct Look {
        quint32 at = 0;
        quint32 look = 0;
    };
    friend struct FormattedReader;
    QString m_text;
    // Where each look starts, ascending; kept small, as a long text may
    // change looks every few words. In blocks, so growing never holds the
    // old copy and the new at once (tens of millions of looks: a hundred MB).
    std::deque<Look> m_looks;
    // Each address once, however often it is linked.
    QStringList m_links;
};

// The plain text of a list of runs.
QString plainText(const QList<InlineRun>& runs);

// Whether the formatted view may hand a link to the desktop's opener: only
// web and mail addresses, never file: or anything that could start a program.
bool isOpenableLink(const QString& address);
// The address to hand on, percent-encoded as a browser would ("a b" as
// "a%20b"), when it may be opened.
std::optional<QUrl> openableLink(const QString& address);
