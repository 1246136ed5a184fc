#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

// The values of the formula language: what an expression yields (V), how an
// evaluation fails (FormulaError), what a cell shows (CellValue), and the one
// rule for writing a number as text (numberText).

// A formula value. There is deliberately no equality: formulas compare values
// with FormulaParser::compare only.
class V
{
public:
    enum class Kind : unsigned char { Num, Str, Bool, Blank };

    V() = default;
    V(const V&) = default;
    V(V&&) noexcept = default;
    V& operator=(V&&) noexcept = default;
    // Formulas copy values for every cell they read, and most values are
    // numbers: copying one of those leaves the (empty) text alone rather than
    // calling the text's own assignment.
    V& operator=(const V& other)
    {
        m_kind = other.m_kind;
        m_bool = other.m_bool;
        m_num = other.m_num;
        if (!m_str.isNull() || !other.m_str.isNull())
            m_str = other.m_str;
        return *this;
    }
    static V num(double x) { return V(Kind::Num, x, false, {}); }
    static V str(QString s) { return V(Kind::Str, 0, false, std::move(s)); }
    static V boolean(bool b) { return V(Kind::Bool, 0, b, {}); }
    static V blank() { return V(); }

    Kind kind() const { return m_kind; }
    bool isNum() const { return m_kind == Kind::Num; }
    bool isStr() const { return m_kind == Kind::Str; }
    bool isBool() const { return m_kind == Kind::Bool; }
    bool isBlank() const { return m_kind == Kind::Blank; }

    // The payloads; each is meaningful only for its own kind.
    double numValue() const { return m_num; }
    const QString& strValue() const { return m_str; }
    bool boolValue() const { return m_bool; }

    // The text form used by "&", the text functions and comparisons.
    QString text() const;

private:
    V(Kind kind, double x, bool b, QString s)
        : m_kind(kind)
        , m_bool(b)
        , m_num(x)
        , m_str(std::move(s))
    {
    }

    Kind m_kind = Kind::Blank;
    bool m_bool = false;
    double m_num = 0;
    QString m_str;
};

// Why an evaluation stopped. The first failure ends the whole formula; nothing
// in the language catches one.
class FormulaError
{
public:
    enum class Code : unsigned char { Value, Ref, DivZero, Name, Args, Num, Loop, Err };

    FormulaError() = default;
    explicit FormulaError(Code code)
        : m_code(code)
    {
    }

    Code kind() const { return m_code; }
    // The text the grid shows: "#VALUE!", "#REF!", "#DIV/0!", "#NAME?",
    // "#ARGS", "#NUM!", "#LOOP" or "#ERR".
    QString code() const;
    static QString text(Code code);

    friend bool operator==(const FormulaError&, const FormulaError&) = default;

private:
    Code m_code = Code::Err;
};

// A formula value or the failure that replaced it.
class FormulaResult
{
public:
    FormulaResult(V value)
        : m_value(std::move(value))
    {
    }
    FormulaResult(FormulaError error)
        : m_error(error)
        , m_failed(true)
    {
    }

    bool isError() const { return m_failed; }
    const V& value() const { return m_value; }
    FormulaError error() const { return m_error; }

private:
    V m_value;
    FormulaError m_error;
    bool m_failed = false;
};

// What one cell shows.
struct CellValue {
    enum class Kind : unsigned char { Number, Text, Error, Empty };

    Kind kind = Kind::Empty;
    double number = 0;
    QString text; // the text, or the error code

    static CellValue ofNumber(double x) { return {Kind::Number, x, {}}; }
    static CellValue ofText(QString s) { return {Kind::Text, 0, std::move(s)}; }
    static CellValue ofError(QString code) { return {Kind::Error, 0, std::move(code)}; }
    static CellValue empty() { return {}; }

    friend bool operator==(const CellValue& a, const CellValue& b)
    {
        return a.kind == b.kind && a.number == b.number && a.text == b.text;
    }
};

// A whole number below 1e15 in magnitude as plain decimal digits ("-0" as
// "0"), anything else as printf's "%.15g" with a point as the decimal mark,
// never following the process locale; not-a-number is always "nan".
QString numberText(double x);

// Reads a whole text as a floating-point literal of POSIX strtod in the POSIX
// locale: decimal or 0x-hexadecimal with optional exponent, inf, infinity or
// nan. Nothing when the text is empty, starts with white space or has
// anything left over. Beyond the double range it reads as infinity.
std::optional<double> readNumber(QStringView text);

// x formatted by "%.15g" in the POSIX locale.
QString printfG15(double x);

// x rounded to `places` decimals (negative places round left of the point),
// judged on the decimal value x shows rather than on its binary one: 2.675,
// held as 2.67499…, rounds to 2.68 at two places, as it reads. Nearest takes
// halves away from zero; up is away from zero, down toward it. ROUND and the
// grid's shown decimals both round here, so a cell and its ROUND agree.
enum class DecimalRounding { nearest, up, down };
double roundDecimal(double x, qint64 places, DecimalRounding mode = DecimalRounding::nearest);
