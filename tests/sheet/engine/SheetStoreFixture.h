#pragma once

#include "core/DocumentId.h"
#include "platform/Defaults.h"
#include "platform/SafeFile.h"
#include "sheet/engine/SheetStore.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A data directory of its own for each test: a fresh preferences file, and a
// trash that records what it was handed and moves it into "Trash (test)".
struct StoreFixture {
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    QStringList trashed;

    StoreFixture() { defaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("prefs.json"))); }
    // A data directory at a chosen place (a QTemporaryDir template).
    explicit StoreFixture(const QString& templatePath)
        : dir(templatePath)
    {
        defaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("prefs.json")));
    }

    QString data() const { return dir.path(); }
    QString sheetsFolder() const { return dir.filePath(QStringLiteral("Sheets")); }

    std::unique_ptr<SheetStore> open()
    {
        return std::make_unique<SheetStore>(data(), *defaults, [this](const QString& path) {
            trashed << path;
            const QString target = dir.filePath(QStringLiteral("Trash (test)"));
            QDir().mkpath(target);
            return QFile::rename(path, target + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + u'-'
                                               + QFileInfo(path).fileName());
        });
    }

    QStringList sheetFiles() const
    {
        return QDir(sheetsFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // The JSON object on disk for a sheet, empty when there is no file.
    QJsonObject fileOf(const QUuid& id) const
    {
        const QString path = sheetsFolder() + u'/' + SheetFile::fileName(id);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    bool exists(const QUuid& id) const
    {
        return QFileInfo::exists(sheetsFolder() + u'/' + SheetFile::fileName(id));
    }

    void write(const QString& relativePath, const QByteArray& bytes) const
    {
        QVERIFY(SafeFile::write(dir.filePath(relativePath), bytes));
    }
};

inline QByteArray sheetJson(const QString& id, const QString& name, const QByteArray& cells = "{}",
                            const QByteArray& extra = {})
{
    return "{\"id\":\"" + id.toUtf8() + "\",\"name\":\"" + name.toUtf8() + "\",\"cells\":" + cells + extra + "}";
}
