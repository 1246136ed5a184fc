#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Bringing together two edits of one note: the text Tindelle was writing and
// the version another program (a sync client, a shell, another editor) put on
// disk meanwhile. Each side is read as one replaced stretch of the text they
// both started from.
namespace NoteMerge {

// Where two texts differ: before[head, before.size() - tail) became
// after[head, after.size() - tail). Equal texts have head == size, tail 0.
struct Difference {
    qsizetype head = 0;
    qsizetype tail = 0;
};
Difference differenceOf(QStringView before, QStringView after);

// Both edits of base, ours and theirs, in one text. Edits that touch apart
// are both applied; edits of the same stretch keep theirs and put what ours
// wrote right after it, so no typed text and no outside text is lost (only a
// deletion of ours inside their stretch is given up).
QString merged(const QString& base, const QString& ours, const QString& theirs);

// Of the versions another program may have started from (those Tindelle
// read or wrote lately, oldest first), the one its text differs least from: a
// program that read an older version and wrote its change on it did not
// delete what was typed since. Equal differences go to the later version.
const QString& closestBase(const QList<QString>& versions, const QString& theirs);

} // namespace NoteMerge
