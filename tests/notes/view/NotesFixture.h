#pragma once

#include "notes/NotesStore.h"
#include "notes/view/NotesView.h"
#include "notes/view/NotesViewModel.h"
#include "support/DataFolder.h"
#include "support/FakePanelController.h"
#include "support/ModelFixture.h"

#include <QFile>
#include <QTest>

#include <memory>

// A notes store over a fresh data folder (holding the welcome note) and the
// tool state over it, for the editor and the preview on their own.
struct NotesStateFixture {
    DataFolder data;
    NotesStore store{data.path(), *data.defaults, data.trash()};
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
    ModelFixture model;
    FakePanelController panel;
    std::unique_ptr<NotesView> view;
    QList<Alert> alerts;
    QList<Alert> questions;
    bool confirm = true;

    explicit NotesViewFixture(bool withPanel = true)
    {
        if (withPanel)
            model->panel = &panel;
        view = std::make_unique<NotesView>(*model);
        view->setAlertSink([this](const Alert& a) { alerts << a; });
        view->setConfirmSink([this](const Alert& q, const QString&) {
            questions << q;
            return confirm;
        });
        view->resize(300, 420);
        view->show();
        view->activateWindow();
        if (!QTest::qWaitForWindowActive(view.get()))
            qWarning("the notes view did not become active");
    }

    NotesStore& store() const { return *model.model->notes; }
    QByteArray currentFile() const
    {
        QFile file(store().notePath(store().currentID()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString file(const QString& name, const QByteArray& bytes)
    {
        model.data.write(name, bytes);
        return model.data.filePath(name);
    }
};
