#pragma once

#include "core/DocumentFolder.h"
#include "core/DocumentId.h"
#include "platform/Defaults.h"
#include "platform/SafeFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

// A data folder of its own for one test: a fresh preferences file, private
// XDG folders (set for as long as the fixture lives, so desktop files such as
// autostart entries land inside it), and a trash that records what it was
// handed and moves it into "Trash (test)".
struct DataFolder {
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    QStringList trashed;

    DataFolder()
    {
        defaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("prefs.json")));
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            m_saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
            const QString folder = dir.filePath(QStringLiteral("xdg/") + QString::fromLatin1(name).toLower());
            QDir().mkpath(folder);
            qputenv(name, QFile::encodeName(folder));
        }
    }
    ~DataFolder()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    // The data directory.
    QString path() const { return dir.path(); }
    QString filePath(const QString& relativePath) const { return dir.filePath(relativePath); }

    // What the stores are handed as their trash.
    TrashFunction trash()
    {
        return [this](const QString& file) {
            trashed << file;
            const QString target = dir.filePath(QStringLiteral("Trash (test)"));
            QDir().mkpath(target);
            return QFile::rename(file, target + u'/' + DocumentId::make() + u'-' + QFileInfo(file).fileName());
        };
    }

    void write(const QString& relativePath, const QByteArray& bytes) const
    {
        QVERIFY(SafeFile::write(dir.filePath(relativePath), bytes));
    }
    QByteArray read(const QString& relativePath) const
    {
        QFile file(dir.filePath(relativePath));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The file names in a folder of the data directory, hidden ones included.
    QStringList files(const QString& relativeFolder) const
    {
        return QDir(dir.filePath(relativeFolder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

private:
    QList<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};
