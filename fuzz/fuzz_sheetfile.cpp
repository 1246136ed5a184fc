// Reads arbitrary bytes as a sheet file and as the legacy file. Whatever
// reads must write, and what is written must read back the same; structural
// edits must cope with whatever keys a file holds.

#include "sheet/engine/Sheet.h"
#include "sheet/engine/StructuralEdit.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void roundTrip(const Sheet& sheet)
{
    const std::optional<QByteArray> written = SheetFile::encode(sheet);
    check(written.has_value());
    const std::optional<Sheet> back = SheetFile::decode(*written);
    check(back.has_value());
    // Text that isn't valid UTF-16 is mended on the first write; from then
    // on the file is stable.
    const std::optional<QByteArray> again = SheetFile::encode(*back);
    check(again.has_value());
    const std::optional<Sheet> second = SheetFile::decode(*again);
    check(second.has_value());
    check(SheetFile::encode(*second) == again);
}

void edit(const Sheet& sheet)
{
    using namespace StructuralEdit;
    for (const Transform& t : {rowInserted(1), rowDeleted(50), columnInserted(0), columnDeleted(25),
                               cellsInserted({1, 3, 2, 4}, true), cellsDeleted({0, 25, 1, 100}, false)}) {
        remapCells(sheet.cells, t);
        if (sheet.formats)
            remapValues(*sheet.formats, t);
    }
    if (sheet.heights) {
        StructuralEdit::shiftRowHeights(*sheet.heights, 1, 1);
        StructuralEdit::shiftRowHeights(*sheet.heights, 3, -1);
    }
    if (sheet.widths) {
        StructuralEdit::shiftColumnWidths(*sheet.widths, 0, 1);
        StructuralEdit::shiftColumnWidths(*sheet.widths, 2, -1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<Sheet> sheet = SheetFile::decode(bytes)) {
        roundTrip(*sheet);
        edit(*sheet);
    }
    if (const std::optional<QList<Sheet>> sheets = SheetFile::decodeList(bytes)) {
        for (const Sheet& sheet : *sheets)
            roundTrip(sheet);
    }
    return 0;
}
