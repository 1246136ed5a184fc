/*
 * Tables of paths with the results expected from FileNames: splitting a name into base and
 * extension, making a name fit for export, and completing a typed name with the chosen format's
 * extension. The cases work on text alone, and the test creates none of the files named. In these
 * tables a typed name is only ever added to, never shortened, so an extension that does not match
 * stays in front of the new one.
 */
#include "platform/FileNames.h"

#include <QTest>

class TestFileNames : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void names_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("base");
        QTest::newRow("last extension removed") << "/d/Budget 2024.csv" << "csv" << "Budget 2024";
        QTest::newRow("only the last extension") << "/d/a.b.tsv" << "tsv" << "a.b";
        QTest::newRow("no extension keeps the whole name") << "/d/data" << "" << "data";
        QTest::newRow("a name alone") << "Ideas.md" << "md" << "Ideas";
        QTest::newRow("case is kept") << "X.JSON" << "JSON" << "X";
        // A dot that begins the name does not start an extension; only a later dot does, as in the
        // next row.
        QTest::newRow("a hidden name has no extension") << "/d/.csv" << "" << ".csv";
        QTest::newRow("a hidden name with an extension") << "/d/.notes.md" << "md" << ".notes";
        // The base loses the final dot although the extension is empty, so joining the two parts
        // again would not restore this name.
        QTest::newRow("a final dot ends an empty extension") << "/d/name." << "" << "name";
        // Only the part after the last slash is searched; otherwise the extension would come out
        // as "2/readme".
        QTest::newRow("a dot in a folder name is no extension") << "/d/v1.2/readme" << "" << "readme";
    }
    void names()
    {
        QFETCH(QString, path);
        // QTEST compares with the named column of the current row, so the expected values need no
        // QFETCH.
        QTEST(FileNames::extension(path), "extension");
        QTEST(FileNames::baseName(path), "base");
    }

    void exportName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("offered");
        // Each slash or colon becomes one hyphen and the space stays, hence the hyphen followed by
        // a space.
        QTest::newRow("slashes and colons become hyphens") << "Q1/Q2: plan" << "Q1-Q2- plan";
        QTest::newRow("a plain name stays") << "Budget 2024" << "Budget 2024";
    }
    void exportName()
    {
        QFETCH(QString, name);
        QFETCH(QString, offered);
        QCOMPARE(FileNames::exportName(name), offered);
    }

    void withExtension_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("extension");
        // Other spellings that count as the same format, such as jpg for jpeg.
        QTest::addColumn<QStringList>("alternatives");
        QTest::addColumn<QString>("saved");
        QTest::newRow("another extension is kept and the format's added")
            << "/x/keep.txt"
            << "png" << QStringList() << "/x/keep.txt.png";
        // The "2" after the dot is not png, so it is taken as part of the name.
        QTest::newRow("a dotted name gets the extension") << "/x/Poster v1.2"
                                                          << "png" << QStringList() << "/x/Poster v1.2.png";
        QTest::newRow("a bare name gets the extension") << "/x/Poster"
                                                        << "csv" << QStringList() << "/x/Poster.csv";
        QTest::newRow("the format's extension is kept") << "/x/Poster.png"
                                                        << "png" << QStringList() << "/x/Poster.png";
        // The comparison ignores case, and the typed capitals are left as they are.
        QTest::newRow("in capitals too") << "/x/Poster.PNG"
                                         << "png" << QStringList() << "/x/Poster.PNG";
        QTest::newRow("an alternative counts") << "/x/Poster.jpg"
                                               << "jpeg" << QStringList {"jpg"} << "/x/Poster.jpg";
        QTest::newRow("another format's extension is not the chosen one")
            << "/x/Poster.png"
            << "jpeg" << QStringList {"jpg"} << "/x/Poster.png.jpeg";
        QTest::newRow("a hidden name is no extension") << "/x/.md"
                                                       << "md" << QStringList() << "/x/.md.md";
        // The typed dot is kept and ".md" is added after it, which gives two dots.
        QTest::newRow("a final dot") << "/x/notes."
                                     << "md" << QStringList() << "/x/notes..md";
        QTest::newRow("a dot in a folder name") << "/x/v1.md/notes"
                                                << "md" << QStringList() << "/x/v1.md/notes.md";
    }
    void withExtension()
    {
        QFETCH(QString, typed);
        QFETCH(QString, extension);
        QFETCH(QStringList, alternatives);
        QTEST(FileNames::withExtension(typed, extension, alternatives), "saved");
    }
};

QTEST_GUILESS_MAIN(TestFileNames)
#include "tst_filenames.moc"
