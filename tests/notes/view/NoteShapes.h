#pragma once

#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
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

// Each shape by name, made at a scale: 1 gives the full sizes.
struct Shape {
    QString name;
    std::function<QString(double scale)> make;
};

inline QList<Shape> shapes()
{
    using Scale = std::function<qsizetype(qsizetype)>;
    const auto sized = [](std::function<QString(const Scale&)> make) {
        return [make](double scale) { return make([scale](qsizetype size) { return qsizetype(size * scale); }); };
    };
    return {
        {QStringLiteral("one 2 MB word"), sized([](const Scale& n) -> QString { return QString(n(2'000'000), u'a'); })},
        {QStringLiteral("one 5 MB word"), sized([](const Scale& n) -> QString { return QString(n(5'000'000), u'x'); })},
        {QStringLiteral("a 2 MB line of inline marks"), sized([](const Scale& n) -> QString {
             return repeated(QStringLiteral("lorem ipsum dolor sit amet **bold** consectetur "), n(2'000'000));
         })},
        {QStringLiteral("a 2 MB check item"), sized([](const Scale& n) -> QString {
             return QStringLiteral("- [ ] ")
                    + repeated(QStringLiteral("see [a](https://a.example) <u>u</u> "), n(2'000'000));
         })},
        {QStringLiteral("a table of 70,000 rows"),
         sized([](const Scale& n) -> QString { return table(int(n(70'000))); })},
        {QStringLiteral("a table with one 2 MB cell"), sized([](const Scale& n) -> QString {
             return QStringLiteral("| a | b |\n|---|---|\n| ") + repeated(QStringLiteral("word **b** "), n(2'000'000))
                    + QStringLiteral(" | c |\n| d | e |\n");
         })},
        {QStringLiteral("a 2 MB table row of cells"), sized([](const Scale& n) -> QString {
             return QStringLiteral("|") + repeated(QStringLiteral(" c |"), n(2'000'000));
         })},
        {QStringLiteral("a 2 MB code line"), sized([](const Scale& n) -> QString {
             return QStringLiteral("```\n") + QString(n(2'000'000), u'c') + QStringLiteral("\n```\n");
         })},
        {QStringLiteral("40,000 short lines"), sized([](const Scale& n) -> QString {
             QString lines;
             for (int i = 0; i < int(n(40'000)); ++i)
                 lines += QStringLiteral("line %1\n").arg(i);
             return lines;
         })},
        {QStringLiteral("a list 1000 levels deep"), sized([](const Scale& n) -> QString {
             QString deep;
             for (int i = 0; deep.size() < n(2'000'000); i = (i + 1) % 1000)
                 deep += QString(2 * i, u' ') + QStringLiteral("- level %1\n").arg(i);
             return deep;
         })},
        {QStringLiteral("only headings"), sized([](const Scale& n) -> QString {
             QString headings;
             for (int i = 0; headings.size() < n(2'000'000); ++i)
                 headings += QStringLiteral("%1 Heading %2\n").arg(QString(i % 3 + 1, u'#')).arg(i);
             return headings;
         })},
        {QStringLiteral("5 MB of short lines"), sized([](const Scale& n) -> QString {
             return repeated(QStringLiteral("- [ ] a **b** [c](https://c.example)\n"), n(5'000'000));
         })},
        // The most lines a note of the import's size can hold.
        {QStringLiteral("2 MB of empty lines"),
         sized([](const Scale& n) -> QString { return QString(n(2'000'000), u'\n'); })},
        {QStringLiteral("2 MB of plain short lines"),
         sized([](const Scale& n) -> QString { return repeated(QStringLiteral("a line\n"), n(2'000'000)); })},
        {QStringLiteral("a million one-cell table rows"), sized([](const Scale& n) -> QString {
             return QStringLiteral("| a |\n|---|\n") + repeated(QStringLiteral("|1|\n"), n(4'000'000));
         })},
    };
}

// Name and text of each shape; `scale` 1 gives the full sizes.
inline QList<std::pair<QString, QString>> all(double scale = 1)
{
    QList<std::pair<QString, QString>> made;
    for (const Shape& shape : shapes())
        made.append({shape.name, shape.make(scale)});
    return made;
}

// The shape made as long as `units` (its own proportions kept, the end cut
// off where scaling overshoots).
inline QString atSize(const Shape& shape, qsizetype units)
{
    constexpr double kProbe = 0.01;
    const qsizetype probe = std::max<qsizetype>(1, shape.make(kProbe).size());
    QString text = shape.make(kProbe * double(units) / double(probe) * 1.001);
    text.truncate(units);
    return text;
}

} // namespace NoteShapes
