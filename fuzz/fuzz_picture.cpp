// Feeds arbitrary bytes, as a PNG file, to the decoder that reads pictures
// at their shown size. Checks: a picture comes out exactly at the size it is
// shown at, or there is none and the refusal is named; never a crash, a read
// outside the file or a write outside the picture.

#include "platform/ScaledPicture.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Everything is read as a PNG: the other formats are Qt's own readers.
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!bytes.startsWith(signature))
        bytes.prepend(signature);
    // The first byte picks the shown width, so the direct and the averaging
    // paths both run.
    const int width = size > 0 ? data[0] % 40 : 0;
    const ScaledPicture::Decoded decoded = ScaledPicture::decode(bytes, width, 4);
    if (decoded.outcome == ScaledPicture::Outcome::decoded) {
        if (decoded.image.size() != ScaledPicture::shownSize(decoded.natural, width))
            std::abort();
    } else if (!decoded.image.isNull() || decoded.message.isEmpty()) {
        std::abort();
    }
    return 0;
}
