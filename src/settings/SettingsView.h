#pragma once

#include "platform/LoginItem.h"

#include <QWidget>

class AppModel;
class Defaults;
class MiniSwitch;
class QAbstractButton;
class QLabel;
class QVBoxLayout;
class ToneSwatch;

// The settings tool: a header with the Quit button over four cards:
// appearance (dark mode and colour tone), opening at login, support, and
// about with the update controls. Every choice takes effect at once. The
// view's own state (the login-item status, its error, "Copied") starts
// afresh each time the tool is shown.
class SettingsView : public QWidget
{
    Q_OBJECT
public:
    // What the view works with besides the root model.
    struct Services {
        // The preferences store that holds the support host.
        Defaults* settings = nullptr;
        LoginItem loginItem;
        // Test runs copy the support summary to the test board.
        bool testing = false;
    };

    // The run's preferences store, this user's autostart folder and the
    // run's test switch.
    explicit SettingsView(AppModel& model, QWidget* parent = nullptr);
    SettingsView(AppModel& model, Services services, QWidget* parent = nullptr);

    bool openAtLogin() const { return m_openAtLogin; }
    bool loginError() const { return m_loginError; }
    bool copied() const { return m_copied; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* makeCard(const QString& title, QWidget* trailing, QVBoxLayout** rows);
    QWidget* appearanceCard();
    QWidget* generalCard();
    QWidget* supportCard();
    QWidget* aboutCard();

    // The user's toggle of opening at login. A refusal shows the error and
    // puts the switch back to what the system really does, without asking
    // the system to change anything again.
    void setOpenAtLogin(bool on);
    void setLoginError(bool error);
    void copySupportInfo();
    void setCopied(bool copied);
    void contactSupport();

    void refreshAppearance();
    void refreshTone();
    void refreshUpdates();
    void refreshColours();

    AppModel& m_model;
    Services m_services;

    bool m_openAtLogin = false;
    bool m_loginError = false;
    bool m_copied = false;

    QWidget* m_modeIcon = nullptr;
    MiniSwitch* m_darkSwitch = nullptr;
    QList<ToneSwatch*> m_swatches;
    MiniSwitch* m_loginSwitch = nullptr;
    QLabel* m_loginErrorText = nullptr;
    QAbstractButton* m_copyButton = nullptr;
    MiniSwitch* m_updateSwitch = nullptr;
    QList<QLabel*> m_secondaryLabels;
};
