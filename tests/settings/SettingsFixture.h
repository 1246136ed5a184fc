#pragma once

#include "root/AppModel.h"
#include "app/PanelView.h"
#include "core/Prefs.h"
#include "platform/Defaults.h"
#include "settings/SettingsView.h"

#include <QTemporaryDir>

#include <memory>

// A root model over a fresh folder and the settings tool inside the real root
// view, so the tool gets its palette (and the dark switch its scheme) from
// the panel exactly as in the application.
struct SettingsFixture {
    explicit SettingsFixture(double width = 230)
        : defaults(dir.filePath(QStringLiteral("defaults.json")))
    {
        const QString data = dir.filePath(QStringLiteral("data"));
        model = std::make_unique<AppModel>(defaults, [data] { return data; }, true);
        services.settings = &defaults;
        services.loginItem = LoginItem(autostartFolder(), QStringLiteral("/usr/bin/tindelle"));
        services.testing = true;
    }

    QString autostartFolder() const { return dir.filePath(QStringLiteral("config/autostart")); }

    // Builds the panel showing the settings tool.
    SettingsView* show(double width = 230, double height = 480)
    {
        model->prefs->setTool(Tool::settings);
        panel = std::make_unique<PanelView>(*model, [this](Tool tool, AppModel& m, QWidget* parent) -> QWidget* {
            if (tool == Tool::settings)
                return new SettingsView(m, services, parent);
            return new QWidget(parent);
        });
        panel->resize(int(width), int(height));
        panel->show();
        return view();
    }

    SettingsView* view() const { return qobject_cast<SettingsView*>(panel->currentToolView()); }

    template <typename T = QWidget>
    T* find(const QString& name) const
    {
        // The view of a tool shown earlier may still wait for deletion.
        return view()->findChild<T*>(name);
    }

    QTemporaryDir dir;
    Defaults defaults;
    std::unique_ptr<AppModel> model;
    SettingsView::Services services;
    std::unique_ptr<PanelView> panel;
};
