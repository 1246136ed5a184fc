#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class AppModel;
class TrayPanelController;

// Brings Tindelle up: the root model first, then, once the application object
// exists, the tray and the hidden panel, then the launch options.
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

private:
    void applyImmediateOptions();
    void runLaunchTask();

    std::unique_ptr<AppModel> m_model;
    TrayPanelController* m_controller = nullptr;
};
