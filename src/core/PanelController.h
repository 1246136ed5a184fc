#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// One format offered by the save dialog: the title shown in its chooser
// ("Markdown (.md)"), the file extension it stands for ("md"), and other
// extensions a name may already end in for it ("jpg" for "jpeg").
struct SaveFormat {
    QString title;
    QString extension;
    QStringList otherExtensions = {};
    bool operator==(const SaveFormat&) const = default;
};

// The services the panel offers the tools: file dialogs shown above the
// panel, resizing it, and re-applying its appearance. Tools reach it through
// AppModel::panel and do nothing while it is absent. The tray and window
// behind it live in TrayPanelController.
class PanelController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Extensions without dots ("csv"); an empty list allows every file.
    virtual std::optional<QString> openFile(const QStringList& extensions, const QString& message) = 0;
    // The chosen destination and the index of the chosen format. In test runs
    // the index comes straight from a preference and may lie outside the list:
    // callers check it before using it.
    virtual std::optional<std::pair<QString, int>> saveFile(const QString& name,
                                                            const QList<SaveFormat>& formats) = 0;
    virtual void moveCaretToEnd() = 0;
    virtual void resize(double width, double height) = 0;
    virtual void applyAppearance() = 0;
};
