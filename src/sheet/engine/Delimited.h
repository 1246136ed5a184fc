#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// Comma-, semicolon- and tab-separated text: reading it into rows of fields,
// choosing the separator of an imported file, and writing fields back.
//
// Text is walked as user-perceived characters: a CR LF pair is one line break,
// and a quote or separator followed by a combining mark is an ordinary
// character, not a quote or a separator.

using DelimitedTable = QList<QStringList>;

// Splits text into rows of fields. A quote starts a quoted part anywhere in a
// field ("" inside it is one quote); line breaks and separators inside quotes
// belong to the field. A final line break adds no empty row; an unclosed quote
// takes the rest of the text.
DelimitedTable parseDelimited(const QString& text, const QString& separator);

namespace Delimited {

inline constexpr qint64 kMaxImportBytes = 2'000'000;
inline constexpr int kMaxImportRows = 100;
inline constexpr int kMaxImportFields = 26;

// The same reader, keeping only the first maxRows rows and maxFields fields of
// each; `cut` tells whether anything was left out. It stops reading once it
// knows that more rows follow, so a large file costs no more than it keeps.
struct LimitedTable {
    DelimitedTable rows;
    bool cut = false;
};
LimitedTable parseLimited(const QString& text, const QString& separator, int maxRows, int maxFields);

// The tab for a path with the extension "tsv" (any case); otherwise the most frequent of comma,
// tab and semicolon outside quotes on the first line (which ends at the first
// line break outside quotes), ties going to that order. A comma between two
// digits does not count on a line that also holds a semicolon.
QString detectSeparator(const QString& text, const QString& path);

// How numbers are written in a file. Spreadsheets in locales whose decimal
// mark is the comma separate fields with the semicolon, write "1,5" for one
// and a half and group thousands with the dot ("1.234,5").
enum class DecimalMark { point, comma };
// Decided once per file: the comma for semicolon-separated text holding a
// number with a comma between digits; the point otherwise.
DecimalMark decimalMarkFor(const QString& separator, const LimitedTable& table);
// A field that is a number written with a decimal comma ("-1.234,5",
// "1,5e3", "1.000"), as the engine reads numbers ("-1234.5", "1.5e3",
// "1000"); any other field unchanged. A dot groups thousands only in groups of
// three, never after a leading zero or with an exponent.
QString withDecimalPoint(const QString& field);

// A parsed table as cell texts: the first 100 rows and 26 fields, each field
// trimmed like typed text; empty fields leave no cell. With the decimal
// comma, numbers are rewritten with the point.
struct ImportedCells {
    QMap<QString, QString> cells;
    bool cut = false;
};
ImportedCells cellsFromTable(const LimitedTable& table, DecimalMark mark = DecimalMark::point);

// One field as written by the exporter: between quotes, inner quotes doubled,
// when it holds the separator, a comma, tab or semicolon, a quote or a line
// break; else unchanged. Quoting every candidate separator lets the reader's
// count find the one written, also for a one-column sheet.
QString quoteField(const QString& field, const QString& separator);

// Line ends written after every exported row, the last one included.
inline constexpr char kLineEnd[] = "\r\n";

} // namespace Delimited
