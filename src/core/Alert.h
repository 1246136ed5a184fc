#pragma once

#include "platform/Trash.h"

#include <QString>
#include <QStringList>

// What a tool tells or asks the user in a small window: a fixed title and an
// optional fixed message. The kit's AlertHost shows it.
struct Alert {
    QString title;
    QString message;
    bool operator==(const Alert&) const = default;

    // The question before a document is deleted: "Delete “<name>”?" (curly
    // quotes) over the tool's message.
    static Alert deleteQuestion(const QString& documentName,
                                const QString& message = QStringLiteral("This can't be undone."));
    // A delete the Trash refused: "The <kind> couldn't be moved to the
    // Trash" over why, and that the document is still there.
    static Alert trashFailed(const QString& kind, const Trash::Result& result);
    // Another program's version of a document that could not be read, kept
    // at `path` beside the documents (`folder`: "notes folder"):
    // "Another program's version of “<name>” can't be read" over where it
    // was kept, and that the <kind> stays as it was here.
    static Alert keptAside(const QString& kind, const QString& name, const QString& folder, const QString& path);
    // A document another program changed where it was changed here at
    // once: what both changed (see listed()) in the title, and the name of
    // the document that keeps the other program's version in the message.
    static Alert changedOnBothSides(const QString& documentName, const QStringList& what, const QString& copyName);
    // The first few of `what`, "and N more" for the rest: "B3, C5 and 4 more".
    static QString listed(const QStringList& what, qsizetype shown = 5);
};
