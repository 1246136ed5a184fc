#pragma once

#include <QObject>

// Keeps Tindelle up to date. Test runs never start the checker.
class Updater : public QObject
{
    Q_OBJECT
public:
    explicit Updater(bool testing, QObject* parent = nullptr);

    bool automaticallyChecksForUpdates() const { return false; }
    void setAutomaticallyChecksForUpdates(bool) {}
    void checkForUpdates() {}

Q_SIGNALS:
    void automaticallyChecksForUpdatesChanged();
};
