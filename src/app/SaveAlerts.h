#pragma once

#include "core/Alert.h"

#include <QObject>

#include <functional>

class QLabel;
class SaveFailures;
class SymbolButton;
class QWidget;

// Tells the user of documents that could not be saved: each alert the
// failure list raises comes up as a banner at the top of the panel (the
// owner puts bannerWidget() in its layout, so the tool moves down rather
// than being covered), one at a time, the next once the user closes it with
// its cross, or once the document it tells of is saved after all (then it
// goes by itself). The banner never takes the keyboard: a failure that comes
// while the user types tells of itself and every key still reaches the
// document. Its cross is a Tab stop like any button. It is shown on the
// next turn of the event loop, never inside the store's change that failed,
// and only while the panel is on screen: a failure while it is closed waits
// for it to open.
class SaveAlerts : public QObject
{
    Q_OBJECT
public:
    SaveAlerts(SaveFailures& failures, QWidget& owner);

    // Tests record the alerts instead of showing the banner.
    using AlertSink = std::function<void(const Alert& alert)>;
    void setAlertSink(AlertSink sink) { m_sink = std::move(sink); }

    // The banner, while it shows an alert; null otherwise.
    QWidget* banner() const;
    // The banner whether it shows or not, for the owner's layout.
    QWidget* bannerWidget() const { return m_banner; }
    // What the banner shows.
    Alert shown() const { return m_shown; }
    // Closes the banner as its cross does; the next waiting alert follows.
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showWaiting();
    void settled(const QString& file);

    SaveFailures& m_failures;
    QWidget& m_owner;
    AlertSink m_sink;
    QWidget* m_banner;
    QLabel* m_title;
    QLabel* m_message;
    SymbolButton* m_close;
    Alert m_shown;
    // The document the shown alert is about; empty for a told one.
    QString m_shownFile;
};
