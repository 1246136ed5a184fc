#pragma once

#include "core/PanelController.h"
#include "core/PanelSlide.h"
#include "core/Prefs.h"

#include <QList>
#include <QSizeF>

#include <functional>

// Panel services for tests: the open and save dialogs answer from fields and
// remember what they were asked; resizing clamps and stores the size the way
// the real controller does.
class FakePanelController : public PanelController
{
public:
    explicit FakePanelController(Prefs* prefs = nullptr)
        : m_prefs(prefs)
    {
    }

    std::optional<QString> openAnswer;
    std::optional<std::pair<QString, int>> saveAnswer;
    QStringList openExtensions;
    QString openMessage;
    QString offeredName;
    QList<SaveFormat> offeredFormats;
    QList<QSizeF> resizes;
    int caretMoves = 0;
    int appearanceCalls = 0;
    std::function<void()> onResize;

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
    void moveCaretToEnd() override { ++caretMoves; }
    void resize(double width, double height) override
    {
        resizes.append(QSizeF(width, height));
        if (m_prefs)
            m_prefs->setPanelSize(PanelSlide::clampPanelSize(width, height));
        if (onResize)
            onResize();
    }
    void applyAppearance() override { ++appearanceCalls; }

private:
    Prefs* m_prefs;
};
