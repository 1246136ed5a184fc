#pragma once

#include "core/DocumentFolder.h"
#include "platform/FileDates.h"
#include "platform/SafeFile.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>

class SettledFile;

// Document files another program puts into a store's folder while the store
// runs (a sync client delivering what was made on another machine, a copy
// made in a file manager, a script), each offered to the store once it is
// whole, by the rule another program's version of a known document is taken
// by (SettledFile): left alone for a quiet moment, read again if it changed
// meanwhile; an empty one only once it has stayed empty a longer while.
// Written in place, renamed over from a temporary file, or copied in a piece
// at a time, a file is offered once, whole.
//
// The folder, and the files offered and not taken, are followed through the
// system's change notices, never looked at on a timer, so a quiet folder
// costs nothing. Files the store held when this was made were looked at by
// its start already: those it did not take are offered only once they change.
class ArrivingFiles : public QObject
{
    Q_OBJECT
public:
    // Every file the store holds (its documents' files, the other files it
    // read them from): never offered.
    using Held = std::function<QSet<QString>()>;
    // A settled file offered, its bytes read up to `readAtOnceBytes` (a
    // larger one comes as tooLarge, for the store to read elsewhere). True
    // when the store took it: the file is the store's from then on. A file
    // not taken (no document, or none yet) is offered again once it changed.
    using Take = std::function<bool(const DocumentFolder::Entry& entry, const SafeFile::ReadResult& bytes,
                                    const FileStamp& stamp)>;

    // `watcher`, when given, is the store's own watch of the folder, shared
    // so as not to take another of the system's few watch instances; the
    // files followed are added to it and left there.
    ArrivingFiles(const DocumentFolder& folder, qint64 readAtOnceBytes, Held held, Take take,
                  QFileSystemWatcher* watcher = nullptr, QObject* parent = nullptr);
    ~ArrivingFiles() override;

    // A file the store took but could not read as a document after all (read
    // elsewhere): offered again once it changes from `stamp`.
    void notTaken(const QString& path, const FileStamp& stamp);
    // Looks at the folder now rather than once its notices have gone quiet.
    void lookNow();

private:
    // A file not held, followed until the store takes it or it goes.
    struct Candidate {
        SettledFile* file = nullptr;
        // Since it was first seen empty, and the look for when that is long enough.
        QElapsedTimer emptySince;
        bool emptyLookArmed = false;
    };
    Candidate& follow(const QString& path, const FileStamp& refused);
    void offer(const QString& path, const SafeFile::ReadResult& bytes, const FileStamp& stamp);
    void drop(const QString& path);
    void watchFolder();

    DocumentFolder m_folder;
    qint64 m_readAtOnceBytes;
    Held m_held;
    Take m_take;
    QHash<QString, Candidate> m_candidates;
    QFileSystemWatcher* m_watcher;
    bool m_sharedWatcher;
    // Notices come in bursts (every save is a few); one look after them.
    QTimer m_look;
};
