/*
 * Reads and writes the to-do list as a JSON array of flat objects, and converts reminders between
 * QDateTime and seconds counted from the start of 2001. Reading tries a fast, narrow parser first;
 * whenever that gives up, the same bytes go from the beginning through Qt's parser, which alone
 * decides on the error. Whatever the fast parser accepts must therefore give the same items as the
 * general one. A read yields the whole list or, on an error, an empty one. Writing builds the text
 * by hand, escapes included.
 */
#include "todo/TodoItem.h"

#include "core/DocumentId.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// 1 January 2001 00:00:00 UTC in seconds since 1970.
constexpr double kReferenceEpoch = 978'307'200;
// Dates outside years 1 to 9999 are not dates anyone means, and no formatter
// or timer should see them.
constexpr double kEarliestUnixSeconds = -62'135'596'800.0; // 0001-01-01
// Both limits are themselves allowed, but half a second past this one is already outside.
constexpr double kLatestUnixSeconds = 253'402'300'799.0;   // 9999-12-31 23:59:59

// The order of the checks decides which error is told: an object with a numeric id and no text
// reports missingKey, not wrongType. Keys other than the four are ignored. On an error the item
// may be partly filled, so the caller must drop it.
TodoFileError readItem(const QJsonValue& value, TodoItem& item)
{
    if (!value.isObject())
        return TodoFileError::notObject;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue text = object.value(QLatin1String("text"));
    const QJsonValue done = object.value(QLatin1String("done"));
    if (id.isUndefined() || text.isUndefined() || done.isUndefined())
        return TodoFileError::missingKey;
    if (!id.isString() || !text.isString() || !done.isBool())
        return TodoFileError::wrongType;
    const auto uuid = DocumentId::read(id.toString());
    if (!uuid)
        return TodoFileError::badIdentifier;
    item.id = *uuid;
    item.text = text.toString();
    item.done = done.toBool();
    // Absent and null both mean no reminder. A number outside the supported years also leaves the
    // item without one instead of refusing the file.
    const QJsonValue remind = object.value(QLatin1String("remind"));
    if (remind.isUndefined() || remind.isNull())
        item.remind.reset();
    else if (!remind.isDouble())
        return TodoFileError::wrongType;
    else
        item.remind = momentFromReferenceSeconds(remind.toDouble());
    return TodoFileError::none;
}

void appendJsonUtf8(QByteArray& out, const QByteArray& utf8)
{
    static const char hex[] = "0123456789abcdef";
    // Gives the character that follows the backslash, or 0 for a byte without a short escape.
    const auto escaped = [](unsigned char u) -> char {
        switch (u) {
        case '"': return '"';
        case '\\': return '\\';
        case '\n': return 'n';
        case '\r': return 'r';
        case '\t': return 't';
        default: return 0;
        }
    };
    // Measured first and written in place: a text can be megabytes long, and
    // appending a byte at a time is many times slower.
    qsizetype length = 0;
    for (const char c : utf8) {
        // Where char is signed, the bytes of a multibyte character are negative and would pass for
        // control bytes without this cast.
        const auto u = static_cast<unsigned char>(c);
        // The writing loop below must sort bytes exactly as this line does, or it would miss the
        // measured end. The letter a, a newline and the byte 0x01 count 1 + 2 + 6 = 9.
        length += escaped(u) ? 2 : u < 0x20 ? 6 : 1;
    }
    const qsizetype at = out.size();
    // Growing to at least double keeps a long run of small appends from copying the buffer each
    // time.
    if (out.capacity() < at + length)
        out.reserve(std::max(at + length, 2 * out.capacity()));
    out.resize(at + length);
    // Taken only after resize(), which may move the buffer.
    char* w = out.data() + at;
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (const char e = escaped(u)) {
            *w++ = '\\';
            *w++ = e;
        } else if (u < 0x20) {
            *w++ = '\\';
            *w++ = 'u';
            *w++ = '0';
            *w++ = '0';
            *w++ = hex[u >> 4];
            *w++ = hex[u & 15];
        } else {
            *w++ = c;
        }
    }
}

// Looks only at the direct neighbour. Of two high surrogates followed by a low one, the first is
// alone and the other two form a pair.
bool isLoneSurrogate(const QString& text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate())
        return i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !text.at(i - 1).isHighSurrogate();
    return false;
}

void appendJsonString(QByteArray& out, const QString& text)
{
    out += '"';
    // A lone surrogate has no UTF-8 form; written as an escape it reads back
    // as itself instead of turning into a replacement character.
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The cheap test comes first, so ordinary characters never reach the neighbour check.
        if (!text.at(i).isSurrogate() || !isLoneSurrogate(text, i))
            continue;
        appendJsonUtf8(out, QStringView(text).mid(start, i - start).toUtf8());
        // Surrogates lie between d800 and dfff, so the number has four digits without padding.
        out += "\\u" + QByteArray::number(text.at(i).unicode(), 16);
        start = i + 1;
    }
    // What follows the last lone surrogate, or the whole text if there was none.
    appendJsonUtf8(out, QStringView(text).mid(start).toUtf8());
    out += '"';
}


// A reader for the shape the list is written in, because Qt's JSON parser
// takes well over 100 ms for a text of millions of escapes. It reads only
// what it is sure of: flat objects whose values are strings, numbers, true,
// false or null, each key once and written without escapes, strings of valid
// UTF-8 with no raw control bytes, and every item usable. Anything else,
// damaged files included, goes to the general reader, so what is accepted
// or refused and why stays the general reader's word.
class ShapeReader {
public:
    // Keeps pointers into the array, so the bytes must outlive the reader and stay unchanged.
    explicit ShapeReader(const QByteArray& bytes)
        : p(reinterpret_cast<const unsigned char*>(bytes.constData()))
        , end(p + bytes.size())
    {
    }

    // No value means "not sure", not "damaged"; an empty array is a valid, empty list. After a
    // failure the position is wherever reading stopped, so a reader serves for one attempt.
    std::optional<QList<TodoItem>> read()
    {
        QList<TodoItem> items;
        skipSpace();
        if (!take('['))
            return std::nullopt;
        skipSpace();
        if (!take(']')) {
            // A comma calls for another item, so a trailing one fails in readItem() at the closing
            // bracket.
            do {
                skipSpace();
                TodoItem item;
                if (!readItem(item))
                    return std::nullopt;
                items.append(std::move(item));
                skipSpace();
            } while (take(','));
            if (!take(']'))
                return std::nullopt;
        }
        skipSpace();
        // Anything but white space after the array refuses the whole text.
        if (p != end)
            return std::nullopt;
        return items;
    }

private:
    enum class Kind { string, number, boolean, null };
    // Only the member that kind names carries a meaning.
    struct Value {
        Kind kind = Kind::null;
        QString string;
        double number = 0;
        bool boolean = false;
    };

    // The next unread byte. It may equal end, so it is compared with end before it is read.
    const unsigned char* p;
    const unsigned char* const end;

    void skipSpace()
    {
        while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }
    bool take(char c)
    {
        if (p == end || *p != static_cast<unsigned char>(c))
            return false;
        ++p;
        return true;
    }
    // The length is checked first so the comparison cannot read past the end. What follows the
    // word is left to the caller: "truex" fails there for want of a comma or brace.
    bool takeWord(const char* word, qsizetype length)
    {
        if (end - p < length || std::memcmp(p, word, size_t(length)) != 0)
            return false;
        p += length;
        return true;
    }

    bool readItem(TodoItem& item)
    {
        if (!take('{'))
            return false;
        // Each flag refuses a second appearance of its key, and the first three also prove at the
        // end that the required keys were there.
        bool seenId = false, seenText = false, seenDone = false, seenRemind = false;
        QStringList otherKeys;
        skipSpace();
        if (!take('}')) {
            do {
                skipSpace();
                QString key;
                if (!readKey(key))
                    return false;
                skipSpace();
                if (!take(':'))
                    return false;
                skipSpace();
                Value value;
                if (!readValue(value))
                    return false;
                skipSpace();
                if (key == QLatin1String("id")) {
                    if (seenId || value.kind != Kind::string)
                        return false;
                    const auto uuid = DocumentId::read(value.string);
                    if (!uuid)
                        return false;
                    item.id = *uuid;
                    seenId = true;
                } else if (key == QLatin1String("text")) {
                    if (seenText || value.kind != Kind::string)
                        return false;
                    item.text = std::move(value.string);
                    seenText = true;
                } else if (key == QLatin1String("done")) {
                    if (seenDone || value.kind != Kind::boolean)
                        return false;
                    item.done = value.boolean;
                    seenDone = true;
                } else if (key == QLatin1String("remind")) {
                    if (seenRemind || (value.kind != Kind::number && value.kind != Kind::null))
                        return false;
                    // The item is fresh, so null needs no reset. A number out of range leaves no
                    // reminder, as in the general reader.
                    if (value.kind == Kind::number)
                        item.remind = momentFromReferenceSeconds(value.number);
                    seenRemind = true;
                } else {
                    // Of a key given twice the general reader keeps the last.
                    if (otherKeys.contains(key))
                        return false;
                    otherKeys.append(key);
                }
            } while (take(','));
            if (!take('}'))
                return false;
        }
        // An empty object gets this far and is refused here.
        return seenId && seenText && seenDone;
    }

    // Keys are short plain ASCII in the files we write; an escaped key could
    // spell one of ours, so it is left to the general reader.
    bool readKey(QString& key)
    {
        if (!take('"'))
            return false;
        const unsigned char* const start = p;
        while (p != end && *p != '"') {
            if (*p < 0x20 || *p >= 0x80 || *p == '\\')
                return false;
            ++p;
        }
        if (p == end)
            return false;
        // The loop let through only ASCII, for which Latin-1 is exact.
        key = QString::fromLatin1(reinterpret_cast<const char*>(start), p - start);
        ++p;
        return true;
    }

    // The first byte settles the kind. A nested array or object falls to the number case and fails
    // there, since a bracket is no digit.
    bool readValue(Value& value)
    {
        if (p == end)
            return false;
        switch (*p) {
        case '"':
            value.kind = Kind::string;
            return readString(value.string);
        case 't':
            value.kind = Kind::boolean;
            value.boolean = true;
            return takeWord("true", 4);
        case 'f':
            value.kind = Kind::boolean;
            // The flag is not set here, so the caller has to pass a fresh Value, whose boolean is
            // false.
            return takeWord("false", 5);
        case 'n':
            value.kind = Kind::null;
            return takeWord("null", 4);
        default:
            value.kind = Kind::number;
            return readNumber(value.number);
        }
    }

    // Strict JSON number grammar; only values a double holds exactly as the
    // general reader gets them (finite, and not so small they lose digits).
    bool readNumber(double& number)
    {
        // The grammar is walked by hand because from_chars alone would also take forms JSON
        // forbids, such as "inf" or ".5".
        const unsigned char* const start = p;
        const auto digits = [this] {
            const unsigned char* const from = p;
            while (p != end && *p >= '0' && *p <= '9')
                ++p;
            return p - from;
        };
        take('-');
        if (p == end)
            return false;
        // A leading zero stands alone: of 012 only the 0 is taken, and the caller then refuses the
        // 1 that follows.
        if (*p == '0')
            ++p;
        else if (digits() == 0)
            return false;
        if (take('.') && digits() == 0)
            return false;
        if (p != end && (*p == 'e' || *p == 'E')) {
            ++p;
            if (!take('+'))
                take('-');
            if (digits() == 0)
                return false;
        }
        // Independent of the locale, and it must use up exactly the characters the grammar
        // accepted.
        const auto [last, ec] = std::from_chars(reinterpret_cast<const char*>(start),
                                                reinterpret_cast<const char*>(p), number);
        if (ec != std::errc() || last != reinterpret_cast<const char*>(p) || !std::isfinite(number))
            return false;
        // A zero counts only if no digit from 1 to 9 was written, so a value too small for a
        // double cannot pass as zero. "0.0" is taken; "0e5" is left to the general reader.
        return number == 0 ? std::none_of(start, p, [](unsigned char c) { return c >= '1' && c <= '9'; })
                           : std::abs(number) >= 1e-300;
    }

    static int hexValue(unsigned char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // The length of the valid UTF-8 sequence at p (no overlong forms, no
    // surrogates, no noncharacters, nothing past U+10FFFF), or 0.
    qsizetype sequenceLength() const
    {
        // Expects an unread byte at p. A lead byte outside the three ranges below gives 0, among
        // them 0xC0 and 0xC1, which could only begin overlong forms.
        const qsizetype left = end - p;
        const unsigned char b0 = p[0];
        // The bound is tested before the byte is read, so a sequence cut off by the end of the
        // data counts as invalid.
        const auto follows = [this, left](qsizetype i) { return i < left && (p[i] & 0xC0) == 0x80; };
        if (b0 >= 0xC2 && b0 <= 0xDF)
            return follows(1) ? 2 : 0;
        if (b0 >= 0xE0 && b0 <= 0xEF) {
            if (!follows(1) || !follows(2))
                return 0;
            // The bytes E2 82 AC give 0x2000 + 0x80 + 0x2C = 0x20AC. Values below 0x800 would have
            // fitted two bytes and are refused as overlong.
            const char32_t c = char32_t(b0 & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | char32_t(p[2] & 0x3F);
            if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF) || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE)
                return 0;
            return 3;
        }
        if (b0 >= 0xF0 && b0 <= 0xF4) {
            if (!follows(1) || !follows(2) || !follows(3))
                return 0;
            const char32_t c = char32_t(b0 & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6
                | char32_t(p[3] & 0x3F);
            // The mask sees only the low sixteen bits, so U+1FFFE and U+1FFFF are refused like
            // U+FFFE, and so on in each plane.
            if (c < 0x10000 || c > 0x10FFFF || (c & 0xFFFE) == 0xFFFE)
                return 0;
            return 4;
        }
        return 0;
    }

    bool readString(QString& out)
    {
        ++p; // the opening quote
        // Measured first, so the text is filled in place without regrowing.
        const unsigned char* scan = p;
        // A backslash takes the next byte with it, so an escaped quote does not end the scan.
        while (scan != end && *scan != '"')
            scan += *scan == '\\' && scan + 1 != end ? 2 : 1;
        if (scan == end)
            return false;
        // Room enough, since no character needs more UTF-16 units than it has bytes here: two
        // bytes for é make one unit, four bytes for an emoji make two.
        out.resize(scan - p);
        QChar* w = out.data();
        const QChar* const first = w;
        // The scan has found an unescaped quote, so this loop stops there without testing for the
        // end.
        while (*p != '"') {
            const unsigned char c = *p;
            if (c == '\\') {
                ++p;
                switch (*p++) {
                case '"': *w++ = QLatin1Char('"'); break;
                case '\\': *w++ = QLatin1Char('\\'); break;
                case '/': *w++ = QLatin1Char('/'); break;
                case 'b': *w++ = QLatin1Char('\b'); break;
                case 'f': *w++ = QLatin1Char('\f'); break;
                case 'n': *w++ = QLatin1Char('\n'); break;
                case 'r': *w++ = QLatin1Char('\r'); break;
                case 't': *w++ = QLatin1Char('\t'); break;
                case 'u': {
                    if (end - p < 4)
                        return false;
                    int unit = 0;
                    for (int i = 0; i < 4; ++i) {
                        const int h = hexValue(p[i]);
                        if (h < 0)
                            return false;
                        unit = unit << 4 | h;
                    }
                    // A NUL or a noncharacter is the general reader's to judge.
                    if (unit == 0 || (unit >= 0xFDD0 && unit <= 0xFDEF) || unit >= 0xFFFE)
                        return false;
                    *w++ = QChar(char16_t(unit));
                    p += 4;
                    break;
                }
                default:
                    return false;
                }
            } else if (c < 0x80) {
                if (c < 0x20)
                    return false;
                *w++ = QLatin1Char(char(c));
                ++p;
            } else {
                const qsizetype length = sequenceLength();
                if (length == 0)
                    return false;
                // The lead byte carries 5, 4 or 3 bits of the character, and each later byte adds
                // 6: C3 A9 gives 3 * 64 + 41 = 233.
                char32_t u = length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
                for (qsizetype i = 1; i < length; ++i)
                    u = u << 6 | (p[i] & 0x3F);
                if (QChar::requiresSurrogates(u)) {
                    *w++ = QChar(QChar::highSurrogate(u));
                    *w++ = QChar(QChar::lowSurrogate(u));
                } else {
                    *w++ = QChar(char16_t(u));
                }
                p += length;
            }
        }
        ++p; // the closing quote
        // Escapes and multibyte characters leave part of the measured room unused.
        out.truncate(w - first);
        return true;
    }
};

} // namespace

std::optional<QDateTime> momentFromReferenceSeconds(double seconds)
{
    // NaN fails every comparison, so the range check below would let it through.
    if (!std::isfinite(seconds))
        return std::nullopt;
    const double unix = seconds + kReferenceEpoch;
    if (unix < kEarliestUnixSeconds || unix > kLatestUnixSeconds)
        return std::nullopt;
    // Rounded to whole milliseconds; the range check keeps the product far inside 64 bits. An
    // input of 0 is the start of 2001, and -978307200 is the start of 1970.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(unix * 1000.0)), Qt::UTC);
}

// The inverse of the conversion above: half a second into 2001 gives 0.5.
double referenceSecondsOf(const QDateTime& moment)
{
    return double(moment.toMSecsSinceEpoch()) / 1000.0 - kReferenceEpoch;
}

TodoFileContents readTodoFile(const QByteArray& bytes)
{
    // Unusual but valid files still load, only more slowly, for instance one with a nested value
    // under an unknown key.
    if (std::optional<QList<TodoItem>> items = ShapeReader(bytes).read())
        return {std::move(*items), TodoFileError::none};
    return readTodoFileInGeneral(bytes);
}

TodoFileContents readTodoFileInGeneral(const QByteArray& bytes)
{
    TodoFileContents contents;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        contents.error = TodoFileError::notJson;
        return contents;
    }
    if (!document.isArray()) {
        contents.error = TodoFileError::notArray;
        return contents;
    }
    const QJsonArray array = document.array();
    contents.items.reserve(array.size());
    for (const QJsonValue& value : array) {
        TodoItem item;
        // One unusable item empties the list, so a caller cannot take part of a file for the whole
        // of it.
        if (const TodoFileError error = readItem(value, item); error != TodoFileError::none) {
            contents.items.clear();
            contents.error = error;
            return contents;
        }
        contents.items.append(std::move(item));
    }
    return contents;
}

QByteArray writeTodoFile(const QList<TodoItem>& items)
{
    // Written by hand: QJsonDocument takes several milliseconds for a long
    // list, and every change writes the whole list.
    QByteArray out;
    // Only a first guess at the size; longer texts make the buffer grow.
    out.reserve(items.size() * 96 + 2);
    out += '[';
    for (const TodoItem& item : items) {
        // More than the opening bracket is there already, so this is not the first item.
        if (out.size() > 1)
            out += ',';
        out += "{\"id\":\"";
        out += DocumentId::text(item.id).toLatin1();
        out += "\",\"text\":";
        appendJsonString(out, item.text);
        out += item.done ? ",\"done\":true" : ",\"done\":false";
        if (item.remind) {
            out += ",\"remind\":";
            // The shortest digits that read back as the same double, with a decimal point in every
            // locale. The exponent form this can produce, such as 8e+08, is one readNumber()
            // takes.
            out += QByteArray::number(referenceSecondsOf(*item.remind), 'g', QLocale::FloatingPointShortest);
        }
        out += '}';
    }
    out += ']';
    return out;
}

// Two passes keep the given order within each group: open A, done B, open C become A, C, B.
QList<TodoItem> orderedTodoItems(const QList<TodoItem>& items)
{
    QList<TodoItem> ordered;
    ordered.reserve(items.size());
    for (const TodoItem& item : items) {
        if (!item.done)
            ordered.append(item);
    }
    for (const TodoItem& item : items) {
        if (item.done)
            ordered.append(item);
    }
    return ordered;
}
