#pragma once

#include "clock/WorkClock.h"
#include "clock/view/ClockView.h"
#include "core/Tone.h"
#include "panel/PanelPalette.h"
#include "support/ModelFixture.h"
#include "../ZoneGuard.h"

#include <QJsonObject>

#include <memory>

// The clock tool over a root model whose work clock runs on a wall clock the
// test sets and ticks by hand, in Berlin, in English.
struct ClockFixture {
    explicit ClockFixture(const char* wallTime = "2024-06-04T14:05:00")
        : zone("Europe/Berlin")
    {
        wall = local(wallTime);
        remake();
    }
    ~ClockFixture() { view.reset(); }

    // A fresh work clock on the stored state, as after a restart.
    void remake()
    {
        view.reset();
        delete model->clock;
        WorkClock::Services services;
        services.currentTime = [this] { return wall; };
        services.chime = [this] { ++chimes; };
        services.testing = true;
        model->clock = new WorkClock(model.defaults, std::move(services), false, model.model.get());
    }

    void store(const QJsonObject& worked, const QJsonObject& rounds = {})
    {
        model.defaults.setValue(WorkClock::kDefaultsKey, QJsonObject {{"worked", worked}, {"rounds", rounds}});
        remake();
    }

    ClockView* show(QSize size = {230, 280}, ColorScheme scheme = ColorScheme::light)
    {
        view = std::make_unique<ClockView>(*model, QLocale(QLocale::English, QLocale::UnitedStates));
        accent = PanelPalette::standardPink(scheme);
        view->setPalette(PanelPalette::forScheme(scheme, accent, Qt::white));
        view->resize(size);
        view->show();
        return view.get();
    }

    WorkClock& clock() { return *model->clock; }
    void tick(int seconds = 1)
    {
        for (int i = 0; i < seconds; ++i)
            clock().tick(clock().now().addSecs(1));
    }

    ZoneGuard zone;
    ModelFixture model;
    QDateTime wall;
    int chimes = 0;
    QColor accent;
    std::unique_ptr<ClockView> view;
};
