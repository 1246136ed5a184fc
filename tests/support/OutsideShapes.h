#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Another program rewriting a file in the shapes real ones write in, on a
// thread of its own, with pauses between the steps: the store under test goes
// on running (and the user typing) while the file passes through its
// in-between states.
namespace OutsideShapes {

enum class Shape {
    // A new file renamed over the old one in one step.
    renameOver,
    // `cat copy extra > note.md`: emptied, then written at once.
    inPlace,
    // Emptied, a pause, then written (several editors).
    truncatePauseWrite,
    // Emptied, then written in three pieces with pauses between.
    pieces,
    // The old one renamed to "<name>~", a pause, then a new one written.
    backupRename,
    // Removed, a pause, then made again.
    deleteRecreate,
    // The new text's tail added to the end (it must start with the old text).
    append,
};

inline int openFile(const QString& path, int flags, mode_t mode = 0644)
{
    return ::open(QFile::encodeName(path).constData(), flags | O_WRONLY | O_CLOEXEC, mode);
}

inline void put(int fd, const QByteArray& bytes)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t done = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (done <= 0)
            return;
        at += done;
    }
}

inline void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Leaves `text` at `path` in the given shape; `old` is what the file held
// (an append adds what `text` has past it). Pauses are `pauseMs` long.
inline void write(Shape shape, const QString& path, const QByteArray& old, const QByteArray& text, int pauseMs,
                  mode_t mode = 0644)
{
    const QByteArray name = QFile::encodeName(path);
    switch (shape) {
    case Shape::renameOver: {
        const QString temp = path + QStringLiteral(".outside-tmp");
        const int fd = openFile(temp, O_CREAT | O_TRUNC, mode);
        put(fd, text);
        ::fchmod(fd, mode);
        ::close(fd);
        ::rename(QFile::encodeName(temp).constData(), name.constData());
        return;
    }
    case Shape::inPlace:
    case Shape::truncatePauseWrite:
    case Shape::pieces: {
        const int fd = openFile(path, O_CREAT | O_TRUNC, mode);
        if (shape == Shape::truncatePauseWrite)
            pause(pauseMs);
        if (shape == Shape::pieces) {
            const qsizetype third = text.size() / 3;
            put(fd, text.first(third));
            pause(pauseMs);
            put(fd, text.sliced(third, third));
            pause(pauseMs);
            put(fd, text.sliced(2 * third));
        } else {
            put(fd, text);
        }
        ::fchmod(fd, mode);
        ::close(fd);
        return;
    }
    case Shape::backupRename:
    case Shape::deleteRecreate: {
        if (shape == Shape::backupRename)
            ::rename(name.constData(), QByteArray(name + '~').constData());
        else
            ::unlink(name.constData());
        pause(pauseMs);
        const int fd = openFile(path, O_CREAT | O_TRUNC, mode);
        put(fd, text);
        ::fchmod(fd, mode);
        ::close(fd);
        return;
    }
    case Shape::append: {
        const int fd = openFile(path, O_APPEND, mode);
        put(fd, text.sliced(old.size()));
        ::close(fd);
        return;
    }
    }
}

// A version larger than its reader takes (`size` bytes beginning with "{",
// sparse, so it costs no disk), renamed over `path` in one step.
inline void renameOverLarge(const QString& path, qint64 size)
{
    const QString theirs = path + QStringLiteral(".large");
    const int fd = openFile(theirs, O_CREAT | O_TRUNC);
    put(fd, "{");
    if (::ftruncate(fd, off_t(size)) != 0)
        qFatal("could not make a large file");
    ::close(fd);
    ::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(path).constData());
}

// write() on a thread of its own; joined when it goes out of scope.
class Writer
{
public:
    Writer(Shape shape, const QString& path, const QByteArray& old, const QByteArray& text, int pauseMs,
           mode_t mode = 0644)
        : m_thread([=, this] {
            write(shape, path, old, text, pauseMs, mode);
            m_done = true;
        })
    {
    }
    // The write is over (the caller's event loop may run meanwhile).
    bool isDone() const { return m_done; }
    ~Writer() { join(); }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

private:
    std::atomic<bool> m_done = false;
    std::thread m_thread;
};

} // namespace OutsideShapes
