#pragma once

#include <QList>
#include <QString>

#include <utility>

// Notes of every shape the tool must open without freezing: what the import
// takes (up to 2 MB) and more (up to 5 MB, a file put in the folder), built
// so that no single piece of work is bounded by the note's size alone.
namespace NoteShapes {

inline QString repeated(const QString& chunk, qsizetype size)
{
    QString text;
    text.reserve(size + chunk.size());
    while (text.size() < size)
        text += chunk;
    text.truncate(size);
    return text;
}

inline QString table(int rows, const QString& cell = QStringLiteral("cell"))
{
    QString text = QStringLiteral("| Name | Value | Note |\n| --- | --- | --- |\n");
    for (int r = 0; r < rows; ++r)
        text += QStringLiteral("| %1 %2 | %3 | x |\n").arg(cell).arg(r).arg(r * 7);
    return text;
}

// Name and text of each shape; `scale` 1 gives the full sizes.
inline QList<std::pair<QString, QString>> all(double scale = 1)
{
    const auto n = [scale](qsizetype size) { return qsizetype(size * scale); };
    QString deep;
    for (int i = 0; deep.size() < n(2'000'000); i = (i + 1) % 1000)
        deep += QString(2 * i, u' ') + QStringLiteral("- level %1\n").arg(i);
    QString lines;
    for (int i = 0; i < int(40'000 * scale); ++i)
        lines += QStringLiteral("line %1\n").arg(i);
    QString headings;
    for (int i = 0; headings.size() < n(2'000'000); ++i)
        headings += QStringLiteral("%1 Heading %2\n").arg(QString(i % 3 + 1, u'#')).arg(i);
    return {
        {QStringLiteral("one 2 MB word"), QString(n(2'000'000), u'a')},
        {QStringLiteral("one 5 MB word"), QString(n(5'000'000), u'x')},
        {QStringLiteral("a 2 MB line of inline marks"),
         repeated(QStringLiteral("lorem ipsum dolor sit amet **bold** consectetur "), n(2'000'000))},
        {QStringLiteral("a 2 MB check item"),
         QStringLiteral("- [ ] ") + repeated(QStringLiteral("see [a](https://a.example) <u>u</u> "), n(2'000'000))},
        {QStringLiteral("a table of 70,000 rows"), table(int(70'000 * scale))},
        {QStringLiteral("a table with one 2 MB cell"), QStringLiteral("| a | b |\n|---|---|\n| ")
                                                           + repeated(QStringLiteral("word **b** "), n(2'000'000))
                                                           + QStringLiteral(" | c |\n| d | e |\n")},
        {QStringLiteral("a 2 MB table row of cells"),
         QStringLiteral("|") + repeated(QStringLiteral(" c |"), n(2'000'000))},
        {QStringLiteral("a 2 MB code line"),
         QStringLiteral("```\n") + QString(n(2'000'000), u'c') + QStringLiteral("\n```\n")},
        {QStringLiteral("40,000 short lines"), lines},
        {QStringLiteral("a list 1000 levels deep"), deep},
        {QStringLiteral("only headings"), headings},
        {QStringLiteral("5 MB of short lines"),
         repeated(QStringLiteral("- [ ] a **b** [c](https://c.example)\n"), n(5'000'000))},
        // The most lines a note of the import's size can hold.
        {QStringLiteral("2 MB of empty lines"), QString(n(2'000'000), u'\n')},
        {QStringLiteral("2 MB of plain short lines"), repeated(QStringLiteral("a line\n"), n(2'000'000))},
        {QStringLiteral("a million one-cell table rows"),
         QStringLiteral("| a |\n|---|\n") + repeated(QStringLiteral("|1|\n"), n(4'000'000))},
    };
}

} // namespace NoteShapes
