#pragma once

#include "platform/UpdateChecker.h"

#include <QObject>
#include <QPointer>

#include <QMessageBox>
class Updater;

// The update checker's own small window. The application makes one for the
// run; it answers every check the user asked for ("Check for Updates…" in
// the status menu or the settings), and speaks up after a scheduled check
// only when a new version is out. One window at a time: a new answer
// replaces the one still open.
class UpdateDialog : public QObject
{
    Q_OBJECT
public:
    explicit UpdateDialog(Updater& updater, QObject* parent = nullptr);

    // The window now open, if any.
    QMessageBox* window() const { return m_box; }

    // The texts for an answer: a headline and the explanation under it.
    static QString headline(const UpdateCheckResult& result);
    static QString explanation(const UpdateCheckResult& result);

    void show(const UpdateCheckResult& result);

private:
    QPointer<QMessageBox> m_box;
};
