#include "platform/MemoryRelief.h"

#include <QFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace {

struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
};

// The read-only file mappings from /proc/self/maps whose path holds one of
// the parts: "start-end perms offset dev inode path".
std::vector<Mapping> readOnlyFileMappings(const QByteArrayList& pathParts)
{
    std::vector<Mapping> mappings;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return mappings;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QByteArray path = line.mid(slash);
        bool wanted = false;
        for (const QByteArray& part : pathParts)
            wanted = wanted || path.contains(part);
        const QList<QByteArray> fields = line.left(slash).simplified().split(' ');
        if (!wanted || fields.size() < 5)
            continue;
        const QByteArray& perms = fields.at(1);
        if (perms.size() < 4 || perms.at(0) != 'r' || perms.at(1) == 'w')
            continue;
        const QList<QByteArray> range = fields.at(0).split('-');
        bool startOk = false;
        bool endOk = false;
        const Mapping mapping {range.value(0).toULongLong(&startOk, 16), range.value(1).toULongLong(&endOk, 16)};
        if (startOk && endOk && mapping.end > mapping.start)
            mappings.push_back(mapping);
    }
    return mappings;
}

// /proc/self/pagemap: one 64-bit entry per page; bit 63 says the page is
// present, bit 61 that it is the file's own page (not an anonymous copy).
constexpr std::uint64_t kPresent = std::uint64_t(1) << 63;
constexpr std::uint64_t kFilePage = std::uint64_t(1) << 61;

// Gives back the present file pages of one mapping, in runs, skipping every
// page the process has its own copy of; the bytes given back.
std::size_t handBack(int pagemap, const Mapping& mapping, std::size_t pageSize)
{
    const std::size_t pages = (mapping.end - mapping.start) / pageSize;
    std::vector<std::uint64_t> entries(pages);
    const off_t offset = off_t(mapping.start / pageSize * sizeof(std::uint64_t));
    const std::size_t bytes = pages * sizeof(std::uint64_t);
    if (pread(pagemap, entries.data(), bytes, offset) != ssize_t(bytes))
        return 0;
    std::size_t given = 0;
    std::size_t page = 0;
    while (page < pages) {
        if ((entries[page] & (kPresent | kFilePage)) != (kPresent | kFilePage)) {
            ++page;
            continue;
        }
        std::size_t end = page;
        while (end < pages && (entries[end] & (kPresent | kFilePage)) == (kPresent | kFilePage))
            ++end;
        // A mapping the system refuses (locked, or of a special kind) stays
        // as it is.
        if (madvise(reinterpret_cast<void*>(mapping.start + page * pageSize), (end - page) * pageSize, MADV_DONTNEED)
            == 0)
            given += (end - page) * pageSize;
        page = end;
    }
    return given;
}

} // namespace

namespace MemoryRelief {

std::size_t handBackFilePages(const QByteArrayList& pathParts)
{
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0 || pathParts.isEmpty())
        return 0;
    const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (pagemap < 0)
        return 0;
    std::size_t given = 0;
    for (const Mapping& mapping : readOnlyFileMappings(pathParts))
        given += handBack(pagemap, mapping, std::size_t(pageSize));
    close(pagemap);
    return given;
}

} // namespace MemoryRelief
