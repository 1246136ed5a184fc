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
