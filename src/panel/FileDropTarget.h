#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>

class QWidget;

// Makes a whole tool view the drop target for file addresses: a drag that
// carries addresses is offered (there is no highlight), anything else is
// refused, and a drop hands the addresses to the tool.
class FileDropTarget : public QObject
{
    Q_OBJECT
public:
    // Answers whether the drop was taken.
    using DropHandler = std::function<bool(const QList<QUrl>& urls)>;

    FileDropTarget(QWidget& view, DropHandler onDrop);

    // The document tools' rule: nothing dropped is refused (false); otherwise
    // the first item is opened when it is a file on this computer, else
    // `notLocal` runs (the tool's "couldn't be opened" alert). Either runs
    // after the drop has finished, so no window comes up mid-drag.
    static bool openFirstFile(QObject& context, const QList<QUrl>& urls,
                              const std::function<void(const QString& path)>& open,
                              const std::function<void()>& notLocal);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_view;
    DropHandler m_onDrop;
};
