/*
 * Makes, formats and strictly parses the text form of document ids.
 */
#include "core/DocumentId.h"

namespace DocumentId {

namespace {

bool isHex(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

} // namespace

QString make()
{
    return text(QUuid::createUuid());
}

QString text(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> read(const QString& text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        // Groups of 8-4-4-4-12 digits put hyphens at 8, 13, 18 and 23. The shape is checked first
        // because fromString answers a null UUID for bad text.
        if (hyphen ? text[i] != u'-' : !isHex(text[i]))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

} // namespace DocumentId
