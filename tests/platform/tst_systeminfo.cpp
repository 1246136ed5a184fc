/*
 * Checks how SystemInfo turns the text of Linux system files into a model, a processor and a
 * system name. The parsers are first given bytes directly, one table row at a time; the last two
 * tests then point a Sources value at files in a temporary folder, so the results do not depend on
 * the machine's own files. A missing value is an empty optional, which the table tests fold into
 * an empty string.
 */
#include "platform/SystemInfo.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestSystemInfo : public QObject
{
    Q_OBJECT

private:
    // Returns the path whether or not the file could be opened, so a failed write shows up in the
    // caller's comparison. The folder is removed with its QTemporaryDir, which must outlive every
    // read.
    static QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }

private Q_SLOTS:
    void firmwareText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("line from sysfs") << QByteArray("ThinkPad X1 Carbon\n") << "ThinkPad X1 Carbon";
        // The length is given because the constructor would otherwise stop at the zero byte: 5
        // letters, the zero and 4 more make 10.
        QTest::newRow("cut at the first zero byte") << QByteArray("Model\0junk", 10) << "Model";
        // The literal is split because B is a hex digit and would be taken into the escape.
        QTest::newRow("bad UTF-8 becomes the replacement") << QByteArray("A\xff" "B") << QStringLiteral("A\uFFFDB");
        QTest::newRow("blank is nothing") << QByteArray(" \n") << "";
        QTest::newRow("zero first is nothing") << QByteArray("\0abc", 4) << "";
    }
    void firmwareText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // An empty optional and an empty string compare equal here, so the rows expecting ""
        // accept either.
        QCOMPARE(SystemInfo::textValue(bytes).value_or(QString()), text);
    }

    void processorFromCpuInfo_data()
    {
        QTest::addColumn<QByteArray>("cpuinfo");
        QTest::addColumn<QString>("name");
        // The plain model line must not be taken for the model name, and the first processor's
        // name wins over the second's.
        QTest::newRow("x86") << QByteArray("processor\t: 0\nvendor_id\t: GenuineIntel\nmodel\t\t: 140\n"
                                           "model name\t: Intel(R) Core(TM) i7-1165G7 @ 2.80GHz\n\n"
                                           "processor\t: 1\nmodel name\t: other\n")
                             << "Intel(R) Core(TM) i7-1165G7 @ 2.80GHz";
        QTest::newRow("no model name (some ARM boards)") << QByteArray("processor\t: 0\nBogoMIPS\t: 48.00\n") << "";
        QTest::newRow("empty model name is skipped")
            << QByteArray("model name\t:\nmodel name\t: Second\n") << "Second";
    }
    void processorFromCpuInfo()
    {
        QFETCH(QByteArray, cpuinfo);
        QFETCH(QString, name);
        QCOMPARE(SystemInfo::cpuModelFromCpuInfo(cpuinfo).value_or(QString()), name);
    }

    void distributionFromOsRelease_data()
    {
        QTest::addColumn<QByteArray>("osRelease");
        QTest::addColumn<QString>("name");
        QTest::newRow("pretty name") << QByteArray("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n")
                                     << "Debian GNU/Linux 12 (bookworm)";
        QTest::newRow("unquoted") << QByteArray("PRETTY_NAME=Arch\n") << "Arch";
        QTest::newRow("single quotes") << QByteArray("PRETTY_NAME='Fedora Linux 40'\n") << "Fedora Linux 40";
        // Without the C++ escaping the file reads PRETTY_NAME="A \"B\" \$C", and each backslash
        // goes.
        QTest::newRow("escapes inside double quotes") << QByteArray("PRETTY_NAME=\"A \\\"B\\\" \\$C\"\n")
                                                      << "A \"B\" $C";
        QTest::newRow("name and version without a pretty name")
            << QByteArray("NAME=Alpine\nVERSION_ID=3.19\n") << "Alpine 3.19";
        QTest::newRow("comments ignored") << QByteArray("#PRETTY_NAME=x\nNAME=y\n") << "y";
        QTest::newRow("nothing usable") << QByteArray("ID=debian\n") << "";
    }
    void distributionFromOsRelease()
    {
        QFETCH(QByteArray, osRelease);
        QFETCH(QString, name);
        QCOMPARE(SystemInfo::prettyNameFromOsRelease(osRelease).value_or(QString()), name);
    }

    void readsItsFiles()
    {
        QTemporaryDir dir;
        SystemInfo::Sources sources;
        sources.productName = write(dir, QStringLiteral("product_name"), "Standard PC\n");
        sources.cpuInfo = write(dir, QStringLiteral("cpuinfo"), "model name\t: Test CPU\n");
        // This file is never created, so the name has to come from the fallback.
        sources.osRelease = dir.filePath(QStringLiteral("missing"));
        sources.osReleaseFallback = write(dir, QStringLiteral("os-release"), "PRETTY_NAME=\"Test OS 1\"\n");
        QCOMPARE(SystemInfo::modelName(sources).value_or(QString()), QStringLiteral("Standard PC"));
        QCOMPARE(SystemInfo::processorName(sources).value_or(QString()), QStringLiteral("Test CPU"));
        // Only the start is compared; what follows "Linux " is left open.
        QVERIFY(SystemInfo::systemVersion(sources).startsWith(QStringLiteral("Test OS 1, Linux ")));
    }

    void missingFilesGiveNothing()
    {
        QTemporaryDir dir;
        SystemInfo::Sources sources;
        sources.productName = dir.filePath(QStringLiteral("none"));
        // Opening a folder as a file fails, and that must give no value just as a missing file
        // does.
        sources.cpuInfo = dir.path(); // a folder, not a file
        // Tests the optional itself, so an empty string would not pass as nothing.
        QVERIFY(!SystemInfo::modelName(sources));
        QVERIFY(!SystemInfo::processorName(sources));
    }
};

QTEST_GUILESS_MAIN(TestSystemInfo)
#include "tst_systeminfo.moc"
