/*
 * Lets panel code run against a real root model without a real panel. The fake controller records
 * requests and stores sizes in the model's prefs, while the fixture keeps the model's data in a
 * temporary folder.
 */
#pragma once

#include "app/AppModel.h"
#include "app/PanelController.h"
#include "app/Prefs.h"
#include "platform/Defaults.h"

#include <QList>
#include <QSizeF>
#include <QTemporaryDir>

#include <memory>

// Records what the panel's views ask of the panel controller. Resizing
// clamps and stores the size the way the real controller does.
class FakePanelController : public PanelController
{
public:
    explicit FakePanelController(AppModel& model)
        : m_model(model)
    {
    }

    std::optional<QString> openFile(const QStringList&, const QString&) override { return std::nullopt; }
    std::optional<std::pair<QString, int>> saveFile(const QString&, const QList<SaveFormat>&) override
    {
        return std::nullopt;
    }
    void moveCaretToEnd() override {}
    void resize(double width, double height) override
    {
        // Keeps the raw request, before clamping: 512.4 by 300.6 is recorded as such but stored as
        // 400 by 301.
        resizes.append(QSizeF(width, height));
        const double w = width <= 230 ? 230 : width > 400 ? 400 : std::round(width);
        const double h = height <= 280 ? 280 : std::round(std::min(height, 480.0));
        m_model.prefs->setPanelSize(QSizeF(w, h));
        // Runs after the size is stored, so the callback can read the new value.
        if (onResize)
            onResize();
    }
    void applyAppearance() override { ++appearanceCalls; }

    QList<QSizeF> resizes;
    int appearanceCalls = 0;
    std::function<void()> onResize;

private:
    // Not owned; the model has to outlive the controller.
    AppModel& m_model;
};

// A root model over a fresh temporary folder.
struct ModelFixture {
    ModelFixture()
        : defaults(dir.filePath(QStringLiteral("defaults.json")))
    {
        const QString path = dir.path();
        model = std::make_unique<AppModel>(defaults, [path] { return path; }, true);
    }
    AppModel& operator*() { return *model; }

    // Declared first so that it is destroyed last, after the model and defaults that use the
    // folder.
    QTemporaryDir dir;
    Defaults defaults;
    std::unique_ptr<AppModel> model;
};
