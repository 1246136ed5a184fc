#pragma once

#include "platform/UpdateChecker.h"

#include <QObject>
#include <QPointer>

#include <QMessageBox>
class Updater;

// The update checker's own small window. The application makes one for the
// run; it answers every check the user asked for ("Check for Updates…" in
// the status menu or the settings), and speaks up after a scheduled check
// only when a new version is out. While a check the user asked for runs it
// says so at once, with a way to cancel it. One window at a time: a new
// answer replaces the one still open. The window never blocks the rest of
// the application: the status item and the panel go on answering.
class UpdateDialog : public QObject
{
    Q_OBJECT
public:
    explicit UpdateDialog(Updater& updater, QObject* parent = nullptr);

    // The window now open, if any.
    QMessageBox* window() const { return m_box; }
    // Whether that window says a check is under way.
    bool showsChecking() const;

    // The texts for an answer: a headline and the explanation under it.
    static QString headline(const UpdateCheckResult& result);
    static QString explanation(const UpdateCheckResult& result);

    void show(const UpdateCheckResult& result);
    void showChecking();

private:
    QMessageBox* replaceWindow();

    Updater& m_updater;
    QPointer<QMessageBox> m_box;
};
