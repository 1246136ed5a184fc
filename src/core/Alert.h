#pragma once

#include <QString>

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
};
