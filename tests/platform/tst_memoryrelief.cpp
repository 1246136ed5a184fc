/*
 * Checks that handing back file pages unmaps the clean pages of read-only mappings of the named
 * files, returns the number of bytes dropped, and loses no content. A test writes a pattern file,
 * maps it, touches every page so that it is resident, calls handBackFilePages and counts what is
 * left. The count has to come before any comparison of contents, because reading a page maps it in
 * again.
 */
#include "platform/MemoryRelief.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace {

const std::size_t kPage = std::size_t(sysconf(_SC_PAGESIZE));
constexpr std::size_t kPages = 64;

// How many pages of [start, start + bytes) are mapped into this process now.
std::size_t residentPages(const void* start, std::size_t bytes)
{
    // The pagemap file holds one 64-bit entry per virtual page, indexed by address divided by page
    // size: page number 1000 has its entry at byte 8000.
    const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    // A count of 0 on failure can't pass unnoticed, as the tests also expect counts above zero.
    if (pagemap < 0)
        return 0;
    std::size_t resident = 0;
    const auto first = reinterpret_cast<std::uintptr_t>(start) / kPage;
    for (std::size_t page = 0; page < bytes / kPage; ++page) {
        std::uint64_t entry = 0;
        // Bit 63 is set while the page is present in memory. A short read counts as not resident.
        if (pread(pagemap, &entry, sizeof entry, off_t((first + page) * sizeof entry)) == sizeof entry
            && (entry >> 63) != 0)
            ++resident;
    }
    close(pagemap);
    return resident;
}

// A file of our own: every page holds its own number throughout.
struct PatternFile {
    QTemporaryDir dir;
    QString path;
    QByteArray contents;

    PatternFile()
    {
        path = dir.filePath(QStringLiteral("relief-pattern.bin"));
        // The bytes run from 1 to 64, so no page is all zeros and a page that came back
        // zero-filled or from the wrong offset would show.
        for (std::size_t page = 0; page < kPages; ++page)
            contents.append(QByteArray(qsizetype(kPage), char(page + 1)));
        // Closed at the end of the constructor, so the contents are written out before a test maps
        // the file.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(contents);
    }
};

// One mapping of the file, unmapped at the end.
struct Mapped {
    // mmap reports failure with MAP_FAILED, not null, so this value stands for "no mapping" in the
    // destructor and the tests.
    void* start = MAP_FAILED;
    std::size_t bytes = 0;
    Mapped(const QString& path, int protection, int flags)
    {
        // A shared writable mapping needs a descriptor open for both reading and writing.
        const int fd = open(QFile::encodeName(path).constData(), protection & PROT_WRITE ? O_RDWR : O_RDONLY);
        if (fd < 0)
            return;
        bytes = kPages * kPage;
        start = mmap(nullptr, bytes, protection, flags, fd, 0);
        // The mapping keeps its own hold on the file, so the descriptor can go.
        close(fd);
    }
    ~Mapped()
    {
        if (start != MAP_FAILED)
            munmap(start, bytes);
    }
    char* data() const { return static_cast<char*>(start); }
    // Reads every page, so each is mapped in.
    void touch() const
    {
        // Volatile keeps the compiler from dropping reads whose result nobody uses. One byte per
        // page is enough to map it in.
        volatile char sum = 0;
        for (std::size_t page = 0; page < kPages; ++page)
            sum = char(sum + data()[page * kPage]);
    }
};

} // namespace

class TestMemoryRelief : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readOnlyFilePagesGoBackAndReadTheSame_data();
    void readOnlyFilePagesGoBackAndReadTheSame();
    void pagesWrittenByTheProcessStay();
    void otherFilesAndWritableMappingsStay();
};

void TestMemoryRelief::readOnlyFilePagesGoBackAndReadTheSame_data()
{
    QTest::addColumn<int>("flags");
    QTest::newRow("private, as libraries map their code") << int(MAP_PRIVATE);
    QTest::newRow("shared") << int(MAP_SHARED);
}

void TestMemoryRelief::readOnlyFilePagesGoBackAndReadTheSame()
{
    QFETCH(int, flags);
    PatternFile file;
    const Mapped mapped(file.path, PROT_READ, flags);
    QVERIFY(mapped.start != MAP_FAILED);
    mapped.touch();
    QCOMPARE(residentPages(mapped.start, mapped.bytes), kPages);

    QCOMPARE(MemoryRelief::handBackFilePages({"relief-pattern.bin"}), kPages * kPage);
    QCOMPARE(residentPages(mapped.start, mapped.bytes), std::size_t(0));
    // Reads the dropped pages back in from the file.
    QVERIFY(std::memcmp(mapped.data(), file.contents.constData(), mapped.bytes) == 0);
}

void TestMemoryRelief::pagesWrittenByTheProcessStay()
{
    // As the loader does with a library's relocations: a private mapping
    // written to, then made read-only. The written pages exist nowhere else.
    PatternFile file;
    const Mapped mapped(file.path, PROT_READ | PROT_WRITE, MAP_PRIVATE);
    QVERIFY(mapped.start != MAP_FAILED);
    mapped.touch();
    QByteArray expected = file.contents;
    // Writes to the even pages, 32 of 64; each write gives the process a private copy of that
    // page.
    for (std::size_t page = 0; page < kPages; page += 2) {
        mapped.data()[page * kPage + 7] = 'w';
        expected[qsizetype(page * kPage + 7)] = 'w';
    }
    // From here the protection no longer tells written pages from clean ones, so the choice has to
    // be made page by page.
    QVERIFY(mprotect(mapped.start, mapped.bytes, PROT_READ) == 0);

    // Only the 32 untouched pages go back: 131072 bytes with pages of 4096.
    QCOMPARE(MemoryRelief::handBackFilePages({"relief-pattern.bin"}), kPages / 2 * kPage);
    QCOMPARE(residentPages(mapped.start, mapped.bytes), kPages / 2);
    QVERIFY(std::memcmp(mapped.data(), expected.constData(), mapped.bytes) == 0);
}

void TestMemoryRelief::otherFilesAndWritableMappingsStay()
{
    PatternFile file;
    const Mapped readOnly(file.path, PROT_READ, MAP_PRIVATE);
    const Mapped writable(file.path, PROT_READ | PROT_WRITE, MAP_SHARED);
    QVERIFY(readOnly.start != MAP_FAILED && writable.start != MAP_FAILED);
    readOnly.touch();
    writable.touch();

    // Neither a name that matches no mapping nor an empty list of names may drop anything.
    QCOMPARE(MemoryRelief::handBackFilePages({"some-other-file.bin"}), std::size_t(0));
    QCOMPARE(MemoryRelief::handBackFilePages({}), std::size_t(0));
    QCOMPARE(residentPages(readOnly.start, readOnly.bytes), kPages);
    // A writable mapping may hold writes not yet in the file.
    QCOMPARE(MemoryRelief::handBackFilePages({"relief-pattern.bin"}), kPages * kPage);
    // The total above equals one mapping's size, and this shows the writable one was not the one
    // dropped.
    QCOMPARE(residentPages(writable.start, writable.bytes), kPages);
}

QTEST_GUILESS_MAIN(TestMemoryRelief)
#include "tst_memoryrelief.moc"
