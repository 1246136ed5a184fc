#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class AppModel;
class InstanceChannel;
class QJsonObject;
class QuitFlow;
class TrayPanelController;

// Brings Tindelle up: the root model first, then, once the application object
// exists, the tray and the hidden panel, then the launch options. A later
// start on the same data folder hands its "--open" and "--import" over to the
// running one (which imports and opens its panel) and ends with status 0.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    // The whole run, from the raw command line to the end of the event loop.
    static int run(int argc, char** argv);

    AppDelegate();
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    AppModel& model() const { return *m_model; }
    QuitFlow& quitFlow() const { return *m_quitFlow; }
    // The data folder can't be used: said over the panel when it first
    // opens, as well as on the error output.
    void tellUnusableDataFolder(const QString& folder, const QString& problem);
    // The process ends without the event loop returning: Qt ends it with
    // exit() when the display's connection breaks, as at a logout that ends
    // the X server first. What a signal's quit settles is settled here, from
    // the exit handler: typed text handed over, writes finished, an export
    // stopped and its unfinished picture removed.
    void endWithoutReturn();

private:
    void applyImmediateOptions();
    void runLaunchTask();
    // A CSV or TSV file becomes a sheet, any other file a note; silently.
    void importFile(const QString& path);
    // A later start on the same data folder handed its options over.
    void takeOver(const QJsonObject& message);

    std::unique_ptr<AppModel> m_model;
    QuitFlow* m_quitFlow = nullptr;
    TrayPanelController* m_controller = nullptr;
    InstanceChannel* m_channel = nullptr;
};
