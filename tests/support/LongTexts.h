#pragma once

#include <QList>
#include <QString>

#include <algorithm>

#include <utility>

// Item texts of every shape a long one takes, for the to-do tests and
// benchmarks: nothing in the list may do work in proportion to any of them.
enum class LongShape { oneWord, words, shortLines, accents, emoji };

inline QList<std::pair<const char*, LongShape>> longShapes()
{
    return {{"one unbroken word", LongShape::oneWord},
            {"many words", LongShape::words},
            {"many short lines", LongShape::shortLines},
            {"letters under accents", LongShape::accents},
            {"joined emoji and flags", LongShape::emoji}};
}

// About `bytes` bytes of the shape as the file holds it (UTF-8), made of
// whole repeats.
inline QString longText(LongShape shape, qsizetype bytes)
{
    QString unit;
    switch (shape) {
    case LongShape::oneWord: unit = QStringLiteral("A"); break;
    case LongShape::words: unit = QStringLiteral("buy milk and eggs "); break;
    case LongShape::shortLines: unit = QStringLiteral("a\n"); break;
    case LongShape::accents: unit = QStringLiteral("e\u0301\u0323"); break;
    case LongShape::emoji:
        unit = QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467\U0001F1EB\U0001F1F7");
        break;
    }
    return QStringLiteral("Start ") + unit.repeated(std::max<qsizetype>(1, bytes / unit.toUtf8().size()))
           + QStringLiteral("END");
}

// The long texts a canvas text item is edited in: a megabyte of words, of
// emoji, of one word and of short lines, joined emoji and flags (characters
// of several code points), and a text just over a line edit's default limit.
inline QList<std::pair<const char*, QString>> longEditedTexts()
{
    return {{"1 MB of words", QStringLiteral("word ").repeated(200'000)},
            {"250,000 emoji", QStringLiteral("\U0001F389").repeated(250'000)},
            {"one 1 MB word", QString(1'000'000, u'w')},
            {"100,000 short lines", QStringLiteral("line\n").repeated(100'000)},
            {"joined emoji and flags", longText(LongShape::emoji, 1'000'000)},
            {"40,000 characters", QString(40'000, u'x')}};
}
