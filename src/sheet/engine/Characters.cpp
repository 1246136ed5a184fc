/*
 * Splits, classifies, trims, case-maps and orders text with ICU's Unicode data. Texts made up of
 * ASCII alone take shortcuts in splitting, counting, case mapping and comparing, and other texts
 * go to ICU. split() is the base for count() and for the harder case of startsWith(). It borrows
 * one break iterator per thread, pointing it at the text on entry and away from it before
 * returning.
 */
#include "sheet/engine/Characters.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <array>
#include <memory>

namespace Characters {
namespace {

// Qt and ICU both hold UTF-16 units, so the cast passes the text without copying. The pointer is
// good only while the text lives unchanged.
const UChar* icu(const QString& s) { return reinterpret_cast<const UChar*>(s.utf16()); }
const UChar* icu(QStringView s) { return reinterpret_cast<const UChar*>(s.utf16()); }

unsigned char icuClasses(char32_t c)
{
    // The classes are bits and can combine: the Roman numeral U+2160 is both alphabetic and
    // numeric, giving 1 + 2 = 3.
    unsigned char k = 0;
    if (u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC))
        k |= Letter;
    // Anything but "none" counts, so fractions such as "½" are numeric as well as plain digits.
    if (u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE)
        k |= Numeric;
    if (u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE))
        k |= WhiteSpace;
    return k;
}

// ASCII is asked about on every character of most texts: looked up once.
const std::array<unsigned char, 128>& asciiClasses()
{
    static const std::array<unsigned char, 128> table = [] {
        std::array<unsigned char, 128> t{};
        for (char32_t c = 0; c < 128; ++c)
            t[c] = icuClasses(c);
        return t;
    }();
    return table;
}

struct BreakIteratorCloser {
    void operator()(UBreakIterator* it) const { ubrk_close(it); }
};

// Opening a break iterator is costly; each thread keeps one and points it at
// new text as needed.
UBreakIterator* graphemeIterator()
{
    // If opening fails, the thread keeps a null pointer and does not try again; split() then works
    // by code points.
    thread_local std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        return std::unique_ptr<UBreakIterator, BreakIteratorCloser>(U_SUCCESS(status) ? it : nullptr);
    }();
    return iterator.get();
}

bool isAscii(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Needs pos inside the text. A surrogate without its partner is returned as it stands, so callers
// that step by the size of the result move on one unit.
char32_t codePointAt(QStringView text, qsizetype pos)
{
    const char16_t c = text[pos].unicode();
    if (QChar::isHighSurrogate(c) && pos + 1 < text.size() && QChar::isLowSurrogate(text[pos + 1].unicode()))
        return QChar::surrogateToUcs4(c, text[pos + 1].unicode());
    return c;
}

QString mapCase(const QString& text, bool toUpper)
{
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return toUpper ? text.toUpper() : text.toLower();
    // The empty locale name is ICU's root locale: the default mapping, the
    // same for every user.
    auto convert = toUpper ? u_strToUpper : u_strToLower;
    // Mapping can lengthen a text, as "ß" to "SS" does. The eight spare units make a second pass
    // rare.
    QString out(text.size() + 8, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = convert(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), icu(text),
                        int32_t(text.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // On overflow ICU returns the length it needs, so the second call has room. The status
        // must be cleared first, because ICU functions do nothing when handed a failure.
        out.resize(n);
        status = U_ZERO_ERROR;
        n = convert(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), icu(text),
                    int32_t(text.size()), "", &status);
    }
    if (U_FAILURE(status))
        return toUpper ? text.toUpper() : text.toLower();
    out.resize(n);
    return out;
}

std::u32string composedScalars(const QString& text)
{
    QString composed = text;
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    if (U_SUCCESS(status) && !unorm2_isNormalized(nfc, icu(text), int32_t(text.size()), &status)) {
        // A failed check also leads in here, and its error would stop the normalizer if it stayed
        // set.
        status = U_ZERO_ERROR;
        // Composition grows a UTF-16 text at most threefold, so one call is enough. If it fails
        // anyway, the text is used uncomposed.
        QString out(text.size() * 3 + 8, Qt::Uninitialized);
        const int32_t n = unorm2_normalize(nfc, icu(text), int32_t(text.size()),
                                           reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                                           &status);
        if (U_SUCCESS(status)) {
            out.resize(n);
            composed = out;
        }
    }
    // Whole code points are compared because surrogates would sort wrongly: U+1F600 starts with
    // unit 0xD83D, which is below U+FF21 although the character is above it.
    std::u32string scalars;
    scalars.reserve(size_t(composed.size()));
    for (qsizetype i = 0; i < composed.size();) {
        const char32_t c = codePointAt(composed, i);
        scalars.push_back(c);
        i += c > 0xFFFF ? 2 : 1;
    }
    return scalars;
}

} // namespace

unsigned char classesOf(char32_t c)
{
    return c < 128 ? asciiClasses()[c] : icuClasses(c);
}

CharacterList split(QStringView text)
{
    CharacterList out;
    split(text, out);
    return out;
}

void split(QStringView text, CharacterList& out)
{
    out.clear();
    // There are never more characters than units, so the list does not grow during the loops.
    out.reserve(size_t(text.size()));
    const int size = int(text.size());
    // Plain ASCII breaks between every two units except CR LF.
    if (isAscii(text)) {
        const auto& table = asciiClasses();
        for (int i = 0; i < size; ++i) {
            const char16_t c = text[i].unicode();
            // "a\r\nb" gives three characters, at 0, 1 and 3, with lengths 1, 2 and 1.
            const int len = (c == u'\r' && i + 1 < size && text[i + 1] == u'\n') ? 2 : 1;
            out.push_back({i, len, c, table[c]});
            i += len - 1;
        }
        return;
    }
    UBreakIterator* it = graphemeIterator();
    UErrorCode status = U_ZERO_ERROR;
    if (it)
        ubrk_setText(it, icu(text), size, &status);
    if (!it || U_FAILURE(status)) {
        // Without break data, fall back to code points.
        for (int i = 0; i < size;) {
            const char32_t c = codePointAt(text, i);
            const int len = c > 0xFFFF ? 2 : 1;
            out.push_back({i, len, c, classesOf(c)});
            i += len;
        }
        return;
    }
    // Each pair of neighbouring boundaries encloses one character. An "e" with U+0301 and then "x"
    // has boundaries 0, 2 and 3, so the first has length 2 and is classed by its "e".
    int start = ubrk_first(it);
    for (int end = ubrk_next(it); end != UBRK_DONE; start = end, end = ubrk_next(it)) {
        const char32_t c = codePointAt(text, start);
        out.push_back({start, end - start, c, classesOf(c)});
    }
    // Leave the shared iterator pointing at nothing that may be freed.
    ubrk_setText(it, nullptr, 0, &status);
}

bool startsWith(const QString& text, char16_t c)
{
    if (text.isEmpty() || text[0] != c)
        return false;
    if (text.size() == 1)
        return true;
    // A following ASCII character never joins the one before it, except the LF of a CR LF pair.
    if (text[1].unicode() < 0x80)
        return !(c == u'\r' && text[1] == u'\n');
    // Whether a cluster continues after an ASCII character depends only on
    // the code point that follows it.
    return split(QStringView(text).left(3)).front().len == 1;
}

char32_t firstCodePoint(QStringView text) { return codePointAt(text, 0); }

qsizetype count(QStringView text)
{
    if (isAscii(text)) {
        // Starts from one character per unit and takes one off for each CR LF pair, which matches
        // split() without building a list.
        qsizetype n = text.size();
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text[i] == u'\r' && text[i + 1] == u'\n')
                --n;
        }
        return n;
    }
    return qsizetype(split(text).size());
}

bool isTrimmed(char32_t c)
{
    return c == U'\t' || u_charType(UChar32(c)) == U_SPACE_SEPARATOR;
}

QString trimmed(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Every member of the trim set lies in the Basic Multilingual Plane.
    while (begin < end && isTrimmed(text[begin].unicode()))
        ++begin;
    while (end > begin && isTrimmed(text[end - 1].unicode()))
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

QString upper(const QString& text) { return mapCase(text, true); }
QString lower(const QString& text) { return mapCase(text, false); }

int compareTexts(const QString& a, const QString& b)
{
    if (isAscii(a) && isAscii(b)) {
        const int r = QStringView(a).compare(QStringView(b), Qt::CaseSensitive);
        // The view comparison promises only a sign, so it is reduced to the three documented
        // values.
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    const std::u32string x = composedScalars(a);
    const std::u32string y = composedScalars(b);
    const int r = x.compare(y);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

} // namespace Characters
