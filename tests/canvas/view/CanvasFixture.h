#pragma once

#include "canvas/CanvasStore.h"
#include "canvas/view/CanvasArea.h"
#include "canvas/view/CanvasFiles.h"
#include "canvas/view/CanvasStrip.h"
#include "canvas/view/CanvasSurface.h"
#include "canvas/view/CanvasView.h"
#include "canvas/view/CanvasViewModel.h"
#include "core/DocumentId.h"
#include "panel/ToolButton.h"
#include "support/FakePanelController.h"
#include "support/ModelFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// The canvas tool on screen (offscreen) over a fresh data folder, with panel
// services that answer from fields. Steps the view model delays by a time go
// on a clock the test moves; those for the next turn run on the event loop.
struct CanvasFixture {
    ModelFixture model;
    FakePanelController panel;
    std::unique_ptr<CanvasView> view;
    QList<Alert> alerts;
    QList<std::pair<qint64, std::function<void()>>> timed;
    qint64 now = 0;

    CanvasFixture()
    {
        model->panel = &panel;
        view = std::make_unique<CanvasView>(*model);
        view->state().setScheduler([this](int ms, std::function<void()> step) {
            if (ms == 0)
                QTimer::singleShot(0, view.get(), std::move(step));
            else
                timed.append({now + ms, std::move(step)});
        });
        view->files()->setAlertSink([this](const Alert& alert) { alerts.append(alert); });
        view->resize(440, 600);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    void advance(int ms)
    {
        now += ms;
        for (qsizetype i = 0; i < timed.size();) {
            if (timed[i].first <= now) {
                auto step = timed.takeAt(i).second;
                step();
            } else {
                ++i;
            }
        }
    }

    CanvasStore& store() { return *model->canvas; }
    CanvasViewModel& state() { return view->state(); }
    int writes() { return store().writeCount(); }
    // The current canvas's file once the writer is done.
    QJsonObject file()
    {
        store().finishWrites();
        return QJsonDocument::fromJson(
                   model.data.read("Canvas/" + DocumentId::text(store().currentID()) + ".json"))
            .object();
    }
    ToolButton* strip(const QString& label) { return view->strip()->button(label); }
    CanvasSurface* surface() { return view->area()->surface(); }
};
