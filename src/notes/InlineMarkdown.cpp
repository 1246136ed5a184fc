#include "notes/InlineMarkdown.h"

#include <QHash>
#include <QStringEncoder>
#include <QTextDocument>
#include <QUrl>

#include <md4c.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace {

// Qt's markdown reader has no inline-only mode: every flag set still reads
// "# x", "1) x", indented code, link reference definitions and "***" as
// blocks, drops a leading space, and the GitHub dialect underlines "_u_" and
// swallows "<script>". Wrapping the piece in no-break spaces keeps it one
// plain paragraph with its outer white space; the two are dropped again.
constexpr QChar kGuard(0x00A0);
const auto kFeatures = QTextDocument::MarkdownFeatures(0x0200 /* strikethrough */ | QTextDocument::MarkdownNoHTML);

// Pictures are no inline markup of a row: Qt's reader would turn
// "![rel](pic.png)" into an object with no text, so "see ![rel](pic.png) here"
// showed as "see  here" and a line of an unusable picture as an empty row.
// Escaping the picture's brackets keeps it as typed, also when it sits inside
// a link's text. Code spans are skipped, as backslashes show there.
QString escapePictures(const QString& piece, std::vector<qsizetype>* inserted = nullptr)
{
    if (!piece.contains(u"!["))
        return piece;
    QString out;
    out.reserve(piece.size() + 8);
    // One entry per open bracket: whether it opened a picture.
    QList<bool> brackets;
    const qsizetype n = piece.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = piece[i];
        if (c == u'\\' && i + 1 < n) {
            out += piece.sliced(i, 2);
            i += 2;
            continue;
        }
        if (c == u'`') {
            qsizetype run = i;
            while (run < n && piece[run] == u'`')
                ++run;
            const qsizetype ticks = run - i;
            // A code span closes at the next run of exactly as many backticks.
            qsizetype close = run;
            for (;;) {
                close = piece.indexOf(u'`', close);
                if (close < 0)
                    break;
                qsizetype end = close;
                while (end < n && piece[end] == u'`')
                    ++end;
                if (end - close == ticks)
                    break;
                close = end;
            }
            const qsizetype next = close < 0 ? run : close + ticks;
            out += piece.sliced(i, next - i);
            i = next;
            continue;
        }
        if (c == u'!' && i + 1 < n && piece[i + 1] == u'[') {
            if (inserted)
                inserted->push_back(out.size() + 1);
            out += u"!\\[";
            brackets.append(true);
            i += 2;
            continue;
        }
        if (c == u'[')
            brackets.append(false);
        else if (c == u']' && !brackets.isEmpty() && brackets.takeLast()) {
            if (inserted)
                inserted->push_back(out.size());
            out += u'\\';
        }
        out += c;
        ++i;
    }
    return out;
}

// What Qt's reader is given for a piece.
QString readerInput(QString piece, std::vector<qsizetype>* inserted = nullptr)
{
    piece.remove(u'\r');
    return kGuard + escapePictures(piece, inserted) + kGuard;
}

} // namespace

namespace {

enum LookFlag : quint8 { kBold = 1, kItalic = 2, kStrike = 4, kCode = 8, kUnderline = 16 };
constexpr int kLinkShift = 5;

// What Qt's reader is given for a stretch, as UTF-8: made straight from the
// stretch when nothing in it needs rewriting, so a paragraph of tens of
// megabytes is not copied three times over on the way.
QByteArray readerBytes(QStringView stretch)
{
    if (stretch.contains(u'\r') || stretch.contains(u"!["))
        return readerInput(stretch.toString()).toUtf8();
    static constexpr char kGuardBytes[] = "\xC2\xA0";
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    // Room for the worst case; pages never written to are never resident.
    QByteArray bytes(toUtf8.requiredSpace(stretch.size()) + 4, Qt::Uninitialized);
    char* out = std::copy_n(kGuardBytes, 2, bytes.data());
    out = toUtf8.appendToBuffer(out, stretch);
    out = std::copy_n(kGuardBytes, 2, out);
    bytes.truncate(out - bytes.constData());
    return bytes;
}

// The UTF-16 units of the UTF-8 bytes [begin, end).
qsizetype utf16Units(const char* begin, const char* end)
{
    qsizetype units = 0;
    for (const char* p = begin; p < end; ++p) {
        const auto c = uchar(*p);
        units += (c & 0xC0) != 0x80 ? 1 : 0;
        // A character of four bytes is two units.
        units += c >= 0xF0 ? 1 : 0;
    }
    return units;
}

// Whether the character at `at`, shown as text by the parser (so left
// unmatched), could still open a span with something further on, as the
// parser decides: a backtick always, a tilde run before anything but white
// space, an asterisk run that is left-flanking, an underscore run that is
// left-flanking and not right-flanking unless after punctuation. A
// character beyond ASCII next to a run counts as whatever would let it
// open. (Brackets are counted apart: one shown is open till a closing one.)
bool couldOpen(const char* begin, const char* end, const char* at)
{
    const char c = *at;
    if (c == '`')
        return true;
    if (c != '*' && c != '_' && c != '~')
        return false;
    const char* first = at;
    while (first > begin && first[-1] == c)
        --first;
    const char* last = at;
    while (last + 1 < end && last[1] == c)
        ++last;
    if (first == begin || last + 1 == end)
        return true;
    enum Kind { space, punct, other, unknown };
    const auto kind = [](char b) {
        const auto u = uchar(b);
        if (u >= 0x80)
            return unknown;
        if (b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '\f' || b == '\v')
            return space;
        return std::ispunct(u) ? punct : other;
    };
    const Kind before = kind(first[-1]);
    const Kind after = kind(last[1]);
    if (c == '~')
        return after != space;
    if (before == unknown || after == unknown)
        return after != space;
    const bool left = after != space && (after != punct || before == space || before == punct);
    const bool right = before != space && (before != punct || after == space || after == punct);
    return c == '*' ? left : left && (!right || before == punct);
}

} // namespace

// Reads a stretch with the parser and flags Qt's reader uses, taking the
// text as Qt's reader inserts it (entities decoded, a null as U+FFFD) and
// each span's look as it sets it (nested spans add up; a link's address as
// written).
struct FormattedReader {
    FormattedText& out;
    const std::atomic<bool>* stop = nullptr;
    quint8 underline = 0;
    struct Span {
        quint8 flags = 0;
        int link = -1;
    };
    std::vector<Span> spans;
    QHash<QString, int> linkIndex;
    int pictures = 0;
    // The guard each stretch starts and ends with: not shown.
    bool guardPending = true;
    // Cutting a long stretch into windows read one at a time: the window's
    // bytes, whether a mark that could open a span was left unmatched, and
    // the last place so far where the window reads as within the whole (just
    // after a space outside every span, with nothing open before it): its
    // byte in the window and where the shown text was then.
    struct Window {
        const char* begin = nullptr;
        const char* end = nullptr;
        bool open = false;
        int brackets = 0;
        const char* cut = nullptr;
        qsizetype cutShown = 0;
    };
    std::optional<Window> window;

    // The text as UTF-8 from the parser: most of a note is ASCII, taken as
    // it is, without a string made for each stretch between marks.
    void append(const char* text, qsizetype size)
    {
        if (guardPending && size >= 2 && uchar(text[0]) == 0xC2 && uchar(text[1]) == 0xA0) {
            text += 2;
            size -= 2;
            guardPending = false;
        }
        if (size <= 0)
            return;
        guardPending = false;
        markLook();
        if (std::all_of(text, text + size, [](char c) { return uchar(c) < 0x80; }))
            out.m_text.append(QLatin1StringView(text, size));
        else
            out.m_text.append(QString::fromUtf8(text, size));
    }

    void append(QStringView text)
    {
        if (text.isEmpty())
            return;
        guardPending = false;
        markLook();
        out.m_text.append(text);
    }

    // The look of what is appended next starts here, unless it goes on.
    void markLook()
    {
        const Span span = spans.empty() ? Span() : spans.back();
        const quint32 look = quint32(span.flags | underline) | quint32(span.link + 1) << kLinkShift;
        const auto at = quint32(out.m_text.size());
        auto& looks = out.m_looks;
        if (!looks.empty() && looks.back().look == look)
            return;
        if (!looks.empty() && looks.back().at == at)
            looks.back() = {at, look};
        else
            looks.push_back({at, look});
    }

    // The parser's memory grows with the marks of what it reads at once (a
    // table cell of tens of megabytes dense with marks took over half a
    // gigabyte): a long stretch is read a window at a time, each kept up to
    // its last place that reads as within the whole, the next starting
    // there. One whose windows find no such place is read at once.
    static constexpr qsizetype kWindowUnits = 1 << 16;

    void read(QStringView stretch)
    {
        if (stretch.count(u'\r') == stretch.size())
            return;
        // Pictures and carriage returns are rewritten for the parser, so its
        // bytes are no longer the stretch's own.
        const bool windows = stretch.size() > 2 * kWindowUnits && !stretch.contains(u'\r') && !stretch.contains(u"![");
        qsizetype from = 0;
        for (qsizetype size = kWindowUnits; windows && stretch.size() - from > 2 * size;) {
            if (stop && *stop)
                return;
            qsizetype to = from + size;
            if (stretch[to - 1].isHighSurrogate())
                --to;
            const qsizetype taken = readPart(stretch.sliced(from, to - from), true);
            from += taken;
            // Little of the window could be kept (a span opens in it and
            // closes past it): a wider one, till the span fits.
            size = taken < size / 4 ? 2 * size : kWindowUnits;
        }
        readPart(stretch.sliced(from), false);
    }

    // Reads a part of a stretch; whether to keep it only up to its last
    // place that reads as within the whole, and the units kept.
    qsizetype readPart(QStringView stretch, bool cut)
    {
        const QByteArray bytes = readerBytes(stretch);
        const qsizetype start = out.m_text.size();
        guardPending = true;
        window.reset();
        if (cut)
            window =
                Window {bytes.constData(), bytes.constData() + bytes.size(), false, 0, bytes.constData() + 2, start};
        MD_PARSER parser {};
        parser.flags = unsigned(kFeatures);
        parser.enter_block = [](MD_BLOCKTYPE, void*, void*) { return 0; };
        parser.leave_block = [](MD_BLOCKTYPE, void*, void*) { return 0; };
        parser.enter_span = [](MD_SPANTYPE type, void* detail, void* data) {
            auto& reader = *static_cast<FormattedReader*>(data);
            Span span = reader.spans.empty() ? Span() : reader.spans.back();
            switch (type) {
            case MD_SPAN_EM: span.flags |= kItalic; break;
            case MD_SPAN_STRONG: span.flags |= kBold; break;
            case MD_SPAN_DEL: span.flags |= kStrike; break;
            case MD_SPAN_CODE: span.flags |= kCode; break;
            case MD_SPAN_A: {
                const MD_ATTRIBUTE& href = static_cast<MD_SPAN_A_DETAIL*>(detail)->href;
                QStringList& links = reader.out.m_links;
                const QString address = QString::fromUtf8(href.text, href.size);
                auto it = reader.linkIndex.constFind(address);
                if (it == reader.linkIndex.cend()) {
                    it = reader.linkIndex.insert(address, int(links.size()));
                    links.append(address);
                }
                span.link = *it;
                break;
            }
            case MD_SPAN_IMG: ++reader.pictures; break;
            default: break;
            }
            reader.spans.push_back(span);
            return 0;
        };
        parser.leave_span = [](MD_SPANTYPE type, void*, void* data) {
            auto& reader = *static_cast<FormattedReader*>(data);
            if (!reader.spans.empty())
                reader.spans.pop_back();
            if (type == MD_SPAN_IMG)
                --reader.pictures;
            return 0;
        };
        parser.text = [](MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* data) {
            auto& reader = *static_cast<FormattedReader*>(data);
            if (reader.stop && *reader.stop)
                return 1;
            if (reader.pictures > 0)
                return 0;
            const char* space = nullptr;
            if (type == MD_TEXT_NORMAL && reader.window)
                space = reader.lastPlaceToCut(text, size);
            switch (type) {
            case MD_TEXT_NULLCHAR: reader.append(u"\uFFFD"); break;
            case MD_TEXT_BR: reader.append(u"\n"); break;
            case MD_TEXT_SOFTBR: reader.append(u" "); break;
            case MD_TEXT_ENTITY: reader.append(decodeEntity(QString::fromUtf8(text, size))); break;
            default: reader.append(text, size); break;
            }
            if (space) {
                reader.window->cut = space;
                reader.window->cutShown = reader.out.m_text.size() - utf16Units(space, text + size);
            }
            return 0;
        };
        md_parse(bytes.constData(), MD_SIZE(bytes.size()), &parser, this);
        spans.clear();
        pictures = 0;
        qsizetype taken = stretch.size();
        if (window) {
            out.m_text.truncate(window->cutShown);
            taken = utf16Units(bytes.constData() + 2, window->cut);
            window.reset();
        } else if (out.m_text.size() > start && out.m_text.back() == kGuard) {
            // The closing guard.
            out.m_text.chop(1);
        }
        while (!out.m_looks.empty() && out.m_looks.back().at >= quint32(out.m_text.size()))
            out.m_looks.pop_back();
        return taken;
    }

    // In text the parser shows plainly: the place just after its last space
    // where the window can be cut, if any, before a mark that could open a
    // span with something further on (then no place after it is one).
    const char* lastPlaceToCut(const char* text, MD_SIZE size)
    {
        Window& w = *window;
        if (w.open || pictures > 0)
            return nullptr;
        if (text < w.begin || text + size > w.end) {
            w.open = true;
            return nullptr;
        }
        const char* place = nullptr;
        for (const char* p = text; p < text + size; ++p) {
            // A bracket shown is no link's, yet a closing one after it takes
            // it as its own, as "[1]"; an escaped one closes nothing. One
            // before a parenthesis may still be a link's whose address or
            // title runs past the window.
            if (*p == '[')
                ++w.brackets;
            else if (*p == ']' && p + 1 < w.end && p[1] == '(')
                w.open = true;
            else if (*p == ']' && w.brackets > 0 && p > w.begin && p[-1] != '\\')
                --w.brackets;
            else if (couldOpen(w.begin, w.end, p))
                w.open = true;
            if (w.open)
                break;
            if (*p == ' ' && spans.empty() && w.brackets == 0)
                place = p + 1;
        }
        return place;
    }

    static QString decodeEntity(const QString& entity)
    {
        // As Qt's reader does, through its HTML reader; entities repeat, so
        // each is read once.
        thread_local QHash<QString, QString> decoded;
        auto it = decoded.constFind(entity);
        if (it == decoded.cend()) {
            QTextDocument document;
            document.setHtml(entity);
            it = decoded.insert(entity, document.toPlainText());
        }
        return *it;
    }
};

namespace {

// "<u>" and "</u>" both switch underlining: `read` is given each stretch
// between them, with whether it is underlined. One pass over the text
// (replacing one tag by the other first moved the whole rest of the text for
// every thousand tags: half a minute for a long paragraph dense with them).
template <typename Read>
void readUnderlineStretches(QStringView text, Read read)
{
    bool underline = false;
    qsizetype start = 0;
    for (qsizetype at = text.indexOf(u'<');; at = text.indexOf(u'<', at + 1)) {
        qsizetype tag = 0;
        if (at >= 0) {
            const QStringView rest = text.sliced(at + 1);
            tag = rest.startsWith(u"u>") ? 3 : rest.startsWith(u"/u>") ? 4 : 0;
            if (tag == 0)
                continue;
        }
        read(text.sliced(start, (at < 0 ? text.size() : at) - start), underline);
        if (at < 0)
            return;
        start = at + tag;
        underline = !underline;
        at = start - 1;
    }
}

} // namespace

namespace {

// Whether the reader shows the text exactly as written, one plain run: no
// character that could open a span, an entity, an escape or a tag, and none
// it rewrites. Then the shown text is the source itself, shared, not a copy.
bool readsAsWritten(QStringView text)
{
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || u == 0x7F || u == 0xA0 || u == u'\\' || u == u'`' || u == u'*' || u == u'_' || u == u'~'
               || u == u'[' || u == u']' || u == u'<' || u == u'>' || u == u'&' || u == u'!';
    });
}

} // namespace

FormattedText FormattedText::asWritten(const QString& source)
{
    FormattedText text;
    text.m_text = source;
    if (!source.isEmpty())
        text.m_looks.push_back({});
    return text;
}

FormattedText::FormattedText(const QString& source, const std::atomic<bool>* stop)
{
    if (readsAsWritten(source)) {
        *this = asWritten(source);
        return;
    }
    // The shown text is never longer than the source; the room it leaves
    // unused is never written to, so never resident, and no squeeze copies
    // the whole text once more.
    m_text.reserve(source.size());
    FormattedReader reader {*this, stop};
    readUnderlineStretches(source, [&reader, stop](QStringView stretch, bool underline) {
        if (stop && *stop)
            return;
        reader.underline = underline ? kUnderline : 0;
        reader.read(stretch);
    });
}

QList<InlineRun> FormattedText::runs(qsizetype from, qsizetype to) const
{
    QList<InlineRun> runs;
    from = std::clamp<qsizetype>(from, 0, m_text.size());
    to = std::clamp<qsizetype>(to, from, m_text.size());
    auto look = std::upper_bound(m_looks.cbegin(), m_looks.cend(), from,
                                 [](qsizetype at, const Look& l) { return at < qsizetype(l.at); });
    if (look != m_looks.cbegin())
        --look;
    for (qsizetype at = from; at < to; ++look) {
        const qsizetype end = std::min(to, look + 1 == m_looks.cend() ? m_text.size() : qsizetype((look + 1)->at));
        const quint32 flags = look->look;
        const qsizetype link = qsizetype(look->look >> kLinkShift) - 1;
        InlineRun run;
        run.text = m_text.sliced(at, end - at);
        run.bold = flags & kBold;
        run.italic = flags & kItalic;
        run.strike = flags & kStrike;
        run.code = flags & kCode;
        run.underline = flags & kUnderline;
        if (link >= 0)
            run.link = m_links.at(link);
        runs.append(std::move(run));
        at = end;
    }
    return runs;
}

QList<InlineRun> renderInlineMarkdown(const QString& source)
{
    // Read with the parser itself rather than through Qt's document: its
    // reader inserts an entity as HTML, which drops the look of the span
    // around it ("**R&amp;D dept**" was bold only up to the entity).
    const FormattedText read(source);
    return read.runs(0, read.text().size());
}

QString plainText(const QList<InlineRun>& runs)
{
    QString text;
    for (const InlineRun& run : runs)
        text += run.text;
    return text;
}

std::optional<QUrl> openableLink(const QString& address)
{
    // As a browser takes an address: spaces, braces and bars are encoded
    // rather than refused, so every link the view draws can be followed.
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto" ? url.path().isEmpty() : (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

bool isOpenableLink(const QString& address)
{
    return openableLink(address).has_value();
}
