#pragma once

#include "notes/FormattedReading.h"
#include "notes/InlineMarkdown.h"
#include "notes/PreviewPieces.h"

#include <QFont>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// Where a paragraph far longer than ordinary ones is cut into rows at a
// width. Each piece starts where the piece before it, laid out on its own,
// starts its last line: so every line of the pieces is a line of the whole
// paragraph laid out at once, and no line ends early at a seam. The chain of
// cuts depends on the width and on every piece before, so it is worked out
// on a thread of its own (a piece takes a millisecond or two), and kept for
// the last few widths. Pieces the chain has not reached yet are cut by the
// text alone until it does; those about to be shown are cut where their
// lines start from the piece before them (cutNear), so what is in view reads
// as one paragraph at once; when the chain comes there, it takes those cuts
// as its own from where its lines meet theirs (greedy wrapping meets within a
// few lines), so the rows in view stay as they are.
class ParagraphSeams : public QObject
{
    Q_OBJECT
public:
    // The text's font and its code font, made afresh for each thread that
    // lays the text out (a font's cached engines are no thing to share).
    using Fonts = std::function<std::pair<QFont, QFont>()>;
    ParagraphSeams(std::shared_ptr<const FormattedText> text, Fonts fonts, QObject* parent = nullptr);
    // A paragraph of inline markdown, read on a thread of its own when it is
    // too long to read at once (see FormattedReading): until then it shows
    // as written, and piecesChanged says when its reading came.
    ParagraphSeams(const QString& source, Fonts fonts, QObject* parent = nullptr);
    ~ParagraphSeams() override;

    // Whether the text is read (else it shows as written).
    bool isRead() const { return !m_reading || m_reading->isRead(); }

    const FormattedText& text() const { return *m_text; }
    // The width the text is laid out at, in pixels; the chain for it goes on
    // from where it was, its first pieces at once.
    void setWidth(int width);
    int width() const { return m_width; }
    // The pieces at the current width: the chain's, then cuts by the text
    // alone and the cuts ahead.
    QList<PreviewPieces::TextPiece> pieces() const;
    // Whether the chain at the current width has reached the end.
    bool isSettled() const;
    // Cuts the pieces over [from, to) of the shown text where their lines
    // start, from the first of them the chain has not reached; whether the
    // pieces changed.
    bool cutNear(qsizetype from, qsizetype to);

    // Where the lines of the runs start, laid out as a row lays them out.
    static QList<int> lineStarts(const QList<InlineRun>& runs, const QFont& font, const QFont& codeFont, int width);

Q_SIGNALS:
    // More of the chain is known: pieces() changed.
    void piecesChanged();

private:
    struct Chain {
        QList<qsizetype> cuts {0};
        bool complete = false;
        // Cuts ahead of the chain, each where the piece from the one before
        // starts its last line (the last may be the text's end).
        QList<qsizetype> near;
    };
    // Whether the chain took the cuts ahead as its own.
    bool meetNear(Chain& chain, int width) const;
    Chain* chainFor(int width);
    const Chain* chainFor(int width) const;
    qsizetype nextCut(qsizetype from, int width, const std::pair<QFont, QFont>& fonts) const;
    void stopWorker();
    void startWorker();
    void restartWorker();
    void merge(int width, qsizetype from, const QList<qsizetype>& cuts, bool complete);

    void adopt(std::shared_ptr<const FormattedText> text);

    // The text the chains are cut in, shared with the thread cutting them.
    std::shared_ptr<const FormattedText> m_text;
    // The paragraph's reading, while and after it is read on its own thread.
    std::unique_ptr<FormattedReading> m_reading;
    Fonts m_makeFonts;
    std::pair<QFont, QFont> m_fonts;
    int m_width = -1;
    // By width, the one set last at the back.
    std::vector<std::pair<int, Chain>> m_chains;
    std::thread m_worker;
    std::atomic<bool> m_stop {false};
    // When this thread last took a batch (steady clock, in ms), or -1 while
    // one is on its way: the next waits a while after it, so however long
    // placing a batch takes, the event loop turns between batches.
    std::atomic<qint64> m_takenAt {0};
};
