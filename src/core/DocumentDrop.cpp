#include "core/DocumentDrop.h"

namespace DocumentDrop {

Choice choose(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return {};
    QUrl first = urls.first();
    // A file address naming another machine would be read over the network.
    if (first.host() == QStringLiteral("localhost"))
        first.setHost({});
    if (!first.isLocalFile() || !first.host().isEmpty())
        return {Choice::notLocal, {}};
    return {Choice::localFile, first.toLocalFile()};
}

} // namespace DocumentDrop
