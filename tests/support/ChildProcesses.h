#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>

// The processes whose parent is `pid`, with their command names, as /proc
// lists them now: the web engine's helpers below the app, for instance.
struct ChildProcess {
    qint64 pid = 0;
    QByteArray command;
};

inline QList<ChildProcess> childProcesses(qint64 pid)
{
    QList<ChildProcess> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (comm) state ppid ..."; the command may hold spaces.
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest.at(1).toLongLong() == pid)
            children.append({entry.toLongLong(), line.mid(open + 1, close - open - 1)});
    }
    return children;
}
