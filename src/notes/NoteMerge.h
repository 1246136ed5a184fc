#pragma once

#include <QString>
#include <QStringView>

// Bringing together two edits of one note: the text Tindelle was writing and
// the version another program (a sync client, a shell, another editor) put on
// disk meanwhile, from the text both started from.
namespace NoteMerge {

// Where two texts differ: before[head, before.size() - tail) became
// after[head, after.size() - tail). Equal texts have head == size, tail 0.
struct Difference {
    qsizetype head = 0;
    qsizetype tail = 0;
};
Difference differenceOf(QStringView before, QStringView after);

// Both edits of base, ours and theirs, in one text, line by line: lines only
// one side changed take that change; where both changed the same lines,
// changes to different parts of them are both made, and otherwise every line
// of both stays, each once and whole (the lines of both sides go in an order
// that does not depend on which side is which, so two instances merging the
// same two versions agree). Only a deletion of ours inside lines theirs
// changed is given up, and theirs likewise.
//
// `typing` is the line of ours the user is typing on right now, or -1. Two
// machines whose users began a line with the same words at the same moment
// hold the same text for a while, and the other's line then reads as this
// one typed on: the line under the user's caret is never taken over so, nor
// given up as a half-typed copy of theirs. Theirs stays beside it.
// `typingNow`, if given, learns where that line stands in the result.
QString merged(const QString& base, const QString& ours, const QString& theirs, qsizetype typing = -1,
               qsizetype* typingNow = nullptr);

// How much of theirs differs from `version`, line by line: the version
// another program most likely started from is the one this is least for.
// Never less than the difference in length; more than `over` may be
// answered as soon as it is known to be.
qsizetype distance(const QString& version, const QString& theirs, qsizetype over = -1);

} // namespace NoteMerge
