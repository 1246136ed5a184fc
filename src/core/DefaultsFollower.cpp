/*
 * Ties a Defaults object to a SettledFile on the same path through the callbacks of a
 * Defaults::Follower. A settled version from disk reaches Defaults by signal, while know hands
 * stamps and bytes to the watcher and adds parsed versions to a shared history. startOf picks the
 * merge base from that history, and merge combines three versions key by key.
 */
#include "core/DefaultsFollower.h"

#include "core/KeyedMerge.h"
#include "core/RecentVersions.h"
#include "core/SettledFile.h"
#include "platform/Defaults.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <memory>

namespace {

using Members = QMap<QString, QJsonValue>;

Members membersOf(const QJsonObject& object)
{
    Members members;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        members.insert(it.key(), it.value());
    return members;
}

QJsonObject objectOf(const Members& members)
{
    QJsonObject result;
    for (auto it = members.cbegin(); it != members.cend(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

QJsonObject mergedMembers(const QJsonObject& base, const QJsonObject& ours, const QJsonObject& theirs)
{
    return objectOf(mergedByKey(membersOf(base), membersOf(ours), membersOf(theirs)));
}

} // namespace

void followOutsideWrites(Defaults& defaults)
{
    auto* outside = new SettledFile(Defaults::kMaxFileBytes, SettledFile::Watching::own, &defaults);
    outside->setPath(defaults.filePath());
    QObject::connect(outside, &SettledFile::settled, &defaults, &Defaults::takeOutsideVersion);
    Defaults::Follower follower;
    follower.settling = [outside] { return outside->check(); };
    // What was on disk a moment ago: another program may have read any of it.
    auto recent = std::make_shared<RecentVersions<Members>>();
    // Absent bytes, or bytes that don't parse to a JSON object, still reach the watcher but add
    // nothing to the history.
    follower.know = [outside, recent](const FileStamp& stamp, const std::optional<QByteArray>& bytes) {
        outside->setKnown(stamp, bytes);
        const QJsonDocument doc = bytes ? QJsonDocument::fromJson(*bytes) : QJsonDocument();
        if (doc.isObject())
            recent->add(membersOf(doc.object()));
    };
    follower.startOf = [recent](const QJsonObject& known, const QJsonObject& theirs) {
        const Members other = membersOf(theirs);
        const QList<Members> versions = recent->candidates(membersOf(known));
        qsizetype best = 0;
        // -1 means nothing measured yet, as a real distance is 0 or more.
        qsizetype fewest = -1;
        for (qsizetype i = 0; i < versions.size(); ++i) {
            const qsizetype apart = keysApart(versions.at(i), other);
            // With <= the later of equally near versions wins: distances 2, 1, 1 pick index 2.
            if (fewest < 0 || apart <= fewest) {
                fewest = apart;
                best = i;
            }
        }
        // Needs at least one candidate, since best stays 0 for an empty list.
        return objectOf(versions.at(best));
    };
    follower.lookAgain = [outside] { outside->noticeChange(); };
    follower.settleNow = [outside](int maxMs) { outside->settleNow(maxMs); };
    follower.merge = &mergedMembers;
    defaults.follow(std::move(follower));
    // What was changed while another program's write settled is written
    // before the run ends.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Connected only when the application object already exists, so call this after creating
        // it. With defaults as context, the connection ends when defaults is destroyed.
        QObject::connect(app, &QCoreApplication::aboutToQuit, &defaults, [&defaults, outside] {
            const SettledFile::Timing timing = outside->timing();
            defaults.finishWrites(timing.quietMs + timing.shortMs);
        });
    }
}
