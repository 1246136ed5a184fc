// Reads arbitrary bytes as a canvas file and as the legacy list. Whatever
// reads must write, and read back as the very same document; the editing
// geometry must keep every item it is handed savable.

#include "canvas/CanvasEditing.h"
#include "canvas/CanvasFile.h"

#include <cstdint>
#include <cstdlib>

namespace {

// A failed condition aborts, which the fuzzer reports as a crash with its input; unlike assert,
// this also holds under NDEBUG.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

void roundTrip(const CanvasDoc& doc)
{
    const std::optional<QByteArray> written = CanvasFile::encode(doc);
    check(written.has_value());
    const std::optional<CanvasDoc> back = CanvasFile::decode(*written);
    check(back.has_value());
    check(*back == doc);
    // Equal documents must also give equal bytes, so writing a file again unchanged leaves it as
    // it was.
    check(CanvasFile::encode(*back) == written);
}

void edit(const CanvasDoc& doc)
{
    using namespace CanvasEditing;
    // The loop changes this copy; duplicate and hit are still given the document as it was read.
    CanvasDoc edited = doc;
    for (CanvasItem& item : edited.items) {
        for (const Drag drag : {Drag::move, Drag::resize, Drag::resizeStart}) {
            check(isFinite(apply(drag, item, 13.5, -7.25, false)));
            check(isFinite(apply(drag, item, -1e6, 3, true)));
        }
        check(isFinite(rotated90(item)));
        check(isFinite(fittedToPoints(item)));
        check(isFinite(duplicate(item, doc)));
        check(isFinite(scaled(item, 1.18)));
        // A side of 1e9 times 1e300 would pass the largest double, about 1.8e308, so a plain
        // product would fail here.
        check(isFinite(scaled(item, 1e300)));
        const std::optional<double> angle = dragRotation(item, {0, 0}, {10, 3}, true);
        // Both ends are excluded: a turn that comes to 0 or 360 has to be returned as no angle.
        check(!angle || (*angle > 0 && *angle < 360));
        // Only this result is kept, so the encode at the end sees items resized, turned and shrunk
        // in sequence.
        item = scaled(rotated90(apply(Drag::resize, item, 5, 5, true)), 0.85);
        hit(doc, item.id, {item.x, item.y}, 18);
    }
    if (!edited.items.isEmpty())
        moveItem(edited.items.first().id, 1, edited.items);
    check(CanvasFile::encode(edited).has_value());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<CanvasDoc> doc = CanvasFile::decode(bytes)) {
        roundTrip(*doc);
        edit(*doc);
    }
    if (const std::optional<QList<CanvasDoc>> list = CanvasFile::decodeList(bytes)) {
        for (const CanvasDoc& doc : *list)
            roundTrip(doc);
    }
    return 0;
}
