#pragma once

#include "platform/Defaults.h"
#include "sheet/engine/SheetStore.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

// A sheet store of its own in a temporary data directory. It starts with the
// unsaved sample sheet, so a sheet file appears only when something writes it.
struct SheetViewFixture {
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<SheetStore> store;

    SheetViewFixture()
    {
        defaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("prefs.json")));
        store = std::make_unique<SheetStore>(dir.path(), *defaults, [this](const QString& path) {
            QDir().mkpath(dir.filePath(QStringLiteral("Trash")));
            return QFile::rename(path, dir.filePath(QStringLiteral("Trash/") + QFileInfo(path).fileName()));
        });
    }

    QString currentFile() const
    {
        return store->filePath(store->current().id);
    }
    bool written() const { return QFileInfo::exists(currentFile()); }
    // The current sheet as its file holds it; empty when it was never written.
    QJsonObject file() const
    {
        QFile f(currentFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    // Replaces every cell of the current sheet (one write).
    void fill(const QMap<QString, QString>& cells)
    {
        for (auto it = cells.cbegin(); it != cells.cend(); ++it)
            store->set(it.key(), it.value());
    }
};
