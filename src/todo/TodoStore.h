#pragma once

#include <QObject>
#include <QString>

// The to-do list's store; for now it only settles where its file lives.
class TodoStore : public QObject
{
    Q_OBJECT
public:
    explicit TodoStore(const QString& dataDirectory, QObject* parent = nullptr);
    QString filePath() const { return m_path; }

private:
    QString m_path;
};
