#pragma once

#include "root/AppModel.h"
#include "support/DataFolder.h"

#include <memory>

// A root model over a fresh data folder of its own, with the folder's
// recording trash. For tool views and the panel; kit and model tests make
// only what they test.
struct ModelFixture {
    ModelFixture()
        : model(std::make_unique<AppModel>(defaults, [path = data.path()] { return path; }, true,
                                           data.trash()))
    {
    }
    AppModel& operator*() { return *model; }
    AppModel* operator->() { return model.get(); }

    DataFolder data;
    Defaults& defaults = *data.defaults;
    std::unique_ptr<AppModel> model;
};
