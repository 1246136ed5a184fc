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

namespace {

// 10 raised to a whole number d as the double nearest the exact power. The
// places ROUND is asked for come from a table of literals, which the compiler
// rounds to nearest just as reading "1e<d>" does.
double powerOfTen(qint64 d)
{
    static constexpr double kNear[] = {
        1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8,
        1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,   1e6,  1e7,
        1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21, 1e22};
    if (d >= -22 && d <= 22)
        return kNear[d + 22];
    if (d > 400)
        return HUGE_VAL;
    if (d < -400)
        return 0;
    return readNumber(QString(QStringLiteral("1e") + QString::number(d))).value_or(0);
}

// Whether y lies so far from the nearest place its rounding could change
// (a half for rounding to nearest, a whole number otherwise) that reading back
// its 15-digit form cannot carry it across: that form is within 0.5e-14 of
// |y|, the tests below leave more than ten times that, and the fraction is
// exact but for its last bit.
bool clearOfEdges(double y, bool toNearest)
{
    if (!std::isfinite(y))
        return false;
    const double fraction = y - std::floor(y);
    const double distance = toNearest ? std::fabs(fraction - 0.5) : std::min(fraction, 1 - fraction);
    return distance > std::fabs(y) * 1e-13 + 1e-15;
}

} // namespace

double roundDecimal(double x, qint64 places, DecimalRounding mode)
{
    const double f = powerOfTen(places);
    double y = x * f;
    // Reading back the 15-digit form removes the multiplication's
    // representation error: 1.005 × 100 is 100.49999999999999, read as 100.5.
    // Only a product near an edge can round differently for it.
    if (!clearOfEdges(y, mode == DecimalRounding::nearest)) {
        if (const std::optional<double> clean = readNumber(printfG15(y)))
            y = *clean;
    }
    switch (mode) {
    case DecimalRounding::nearest: y = std::round(y); break;
    case DecimalRounding::up: y = std::signbit(y) ? std::floor(y) : std::ceil(y); break;
    case DecimalRounding::down: y = std::trunc(y); break;
    }
    return y / f;
}
