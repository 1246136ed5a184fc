#include "sheet/engine/Value.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>

QString V::text() const
{
    switch (m_kind) {
    case Kind::Num:
        return numberText(m_num);
    case Kind::Str:
        return m_str;
    case Kind::Bool:
        return m_bool ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Kind::Blank:
        break;
    }
    return QString();
}

QString FormulaError::text(Code code)
{
    switch (code) {
    case Code::Value:
        return QStringLiteral("#VALUE!");
    case Code::Ref:
        return QStringLiteral("#REF!");
    case Code::DivZero:
        return QStringLiteral("#DIV/0!");
    case Code::Name:
        return QStringLiteral("#NAME?");
    case Code::Args:
        return QStringLiteral("#ARGS");
    case Code::Num:
        return QStringLiteral("#NUM!");
    case Code::Loop:
        return QStringLiteral("#LOOP");
    case Code::Err:
        break;
    }
    return QStringLiteral("#ERR");
}

QString FormulaError::code() const { return text(m_code); }

QString printfG15(double x)
{
    if (std::isnan(x))
        return QStringLiteral("nan");
    // std::to_chars with an explicit format and precision is specified as
    // printf in the "C" locale, whatever locale the process runs in.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 15);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString numberText(double x)
{
    if (std::isfinite(x) && x == std::nearbyint(x) && std::fabs(x) < 1e15) {
        const auto whole = static_cast<long long>(x);
        return QString::number(whole);
    }
    return printfG15(x);
}

namespace {

locale_t posixLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

} // namespace

std::optional<double> readNumber(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    // strtod accepts only ASCII, and reads past neither a zero byte nor the
    // end of its buffer, so copy into a terminated byte string first.
    constexpr qsizetype kStackBuffer = 128;
    char stackBuffer[kStackBuffer];
    QByteArray heapBuffer;
    char* bytes = stackBuffer;
    if (text.size() >= kStackBuffer) {
        heapBuffer.resize(text.size() + 1);
        bytes = heapBuffer.data();
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == 0 || c >= 0x80)
            return std::nullopt;
        bytes[i] = char(c);
    }
    bytes[text.size()] = '\0';
    // strtod skips leading white space; a number must start at once.
    const char first = bytes[0];
    if (first == ' ' || (first >= '\t' && first <= '\r'))
        return std::nullopt;
    char* end = nullptr;
    const double value = strtod_l(bytes, &end, posixLocale());
    if (end != bytes + text.size())
        return std::nullopt;
    return value;
}
