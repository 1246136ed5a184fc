// Feeds arbitrary file contents through the import path (decoding, separator
// choice, the limited reader, cell making) and the plain reader, and checks
// that quoting a field and reading it back gives the field again.

#include "platform/TextImport.h"
#include "sheet/engine/CellKey.h"
#include "sheet/engine/Delimited.h"
#include "sheet/engine/StructuralEdit.h"

#include <QTextBoundaryFinder>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// A field starting with a mark that joins the quote or separator before it,
// or ending in a prepended mark that swallows the closing quote, can't be
// written so that it reads back; the format has no escape for those.
bool quotable(const QString& field)
{
    if (field.isEmpty())
        return true;
    const QString probe = QStringLiteral("\"") + field + QStringLiteral("\"");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, probe);
    finder.setPosition(1);
    if (!finder.isAtBoundary())
        return false;
    finder.setPosition(probe.size() - 1);
    return finder.isAtBoundary();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(Delimited::kMaxImportBytes))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QString> text = TextImport::decode(bytes);
    if (!text)
        return 0;

    const QString separator = Delimited::detectSeparator(*text, QStringLiteral("input.csv"));
    const Delimited::LimitedTable limited =
        Delimited::parseLimited(*text, separator, Delimited::kMaxImportRows, Delimited::kMaxImportFields);
    const Delimited::ImportedCells cells = Delimited::cellsFromTable(limited);
    check(cells.cells.size() <= Delimited::kMaxImportRows * Delimited::kMaxImportFields);

    // The limited reading is the start of the full one.
    const DelimitedTable full = parseDelimited(*text, separator);
    check(limited.rows.size() <= full.size());
    for (qsizetype r = 0; r < limited.rows.size(); ++r)
        check(limited.rows[r] == full[r].mid(0, Delimited::kMaxImportFields));
    check(limited.cut == (full.size() > Delimited::kMaxImportRows
                          || std::any_of(full.cbegin(), full.cbegin() + limited.rows.size(), [](const QStringList& row) {
                                 return row.size() > Delimited::kMaxImportFields;
                             })));

    for (const QString& sep : {QStringLiteral(","), QStringLiteral("\t")}) {
        for (const QStringList& row : limited.rows) {
            for (const QString& field : row) {
                if (!quotable(field))
                    continue;
                const QString written = Delimited::quoteField(field, sep);
                const DelimitedTable back = parseDelimited(written, sep);
                // An empty field writes nothing and reads as no row at all.
                if (field.isEmpty())
                    check(back.isEmpty());
                else
                    check(back == DelimitedTable{{field}});
            }
        }
    }

    // Imported formulas go through reference rewriting like any cell.
    const StructuralEdit::Transform transform = StructuralEdit::rowDeleted(2);
    const QMap<QString, QString> moved = StructuralEdit::remapCells(cells.cells, transform);
    for (auto it = moved.cbegin(); it != moved.cend(); ++it)
        check(CellKey::onSheet(*CellKey::parse(it.key())));
    return 0;
}
