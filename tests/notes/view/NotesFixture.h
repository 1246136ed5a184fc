#pragma once

#include "app/AppModel.h"
#include "app/PanelController.h"
#include "notes/NotesStore.h"
#include "notes/view/NotesView.h"
#include "notes/view/NotesViewModel.h"
#include "platform/Defaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Panel services that answer from fields and remember what they were asked.
class FakePanel : public PanelController
{
public:
    std::optional<QString> openAnswer;
    std::optional<std::pair<QString, int>> saveAnswer;
    QString offeredName;
    QList<SaveFormat> offeredFormats;
    QStringList openExtensions;
    QString openMessage;

    std::optional<QString> openFile(const QStringList& extensions, const QString& message) override
    {
        openExtensions = extensions;
        openMessage = message;
        return openAnswer;
    }
    std::optional<std::pair<QString, int>> saveFile(const QString& name, const QList<SaveFormat>& formats) override
    {
        offeredName = name;
        offeredFormats = formats;
        return saveAnswer;
    }
    void moveCaretToEnd() override {}
    void resize(double, double) override {}
    void applyAppearance() override {}
};

// A notes store over a fresh data folder (holding the welcome note) and the
// tool state over it, for the editor and the preview on their own.
struct NotesStateFixture {
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("prefs.json"))};
    NotesStore store{dir.path(), defaults, [](const QString& path) { return QFile::remove(path); }};
    NotesViewModel state{store};

    QByteArray fileOf(const QString& id) const
    {
        QFile file(store.notePath(id));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray currentFile() const { return fileOf(store.currentID()); }
};

// The notes tool in a root model of its own, shown and active, with every
// alert and confirmation recorded instead of shown.
struct NotesViewFixture {
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("prefs.json"))};
    AppModel model{defaults, [this] { return dir.path(); }, true};
    FakePanel panel;
    std::unique_ptr<NotesView> view;
    QList<NotesView::Alert> alerts;
    QList<NotesView::Alert> questions;
    bool confirm = true;

    explicit NotesViewFixture(bool withPanel = true)
    {
        if (withPanel)
            model.panel = &panel;
        view = std::make_unique<NotesView>(model);
        view->setAlertSink([this](const NotesView::Alert& a) { alerts << a; });
        view->setConfirmSink([this](const NotesView::Alert& q, const QString&) {
            questions << q;
            return confirm;
        });
        view->resize(300, 420);
        view->show();
        view->activateWindow();
        if (!QTest::qWaitForWindowActive(view.get()))
            qWarning("the notes view did not become active");
    }

    NotesStore& store() const { return *model.notes; }
    QByteArray currentFile() const
    {
        QFile file(store().notePath(store().currentID()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return path;
    }
};
