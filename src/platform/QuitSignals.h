#pragma once

#include <QObject>

class QSocketNotifier;

// The signals that end a desktop program (SIGTERM at logout or from a
// service manager, SIGINT from a terminal, SIGHUP when the terminal goes)
// brought into the event loop, so they quit the way the Quit command does
// instead of killing the process where it stands. The handler only writes
// the signal's number into a socket pair; everything else happens on the
// main thread when the loop reads it.
//
// SIGXFSZ is ignored: a write past the file-size limit then fails with
// EFBIG, as a full disk does, instead of ending the program. SIGPIPE is
// caught and dropped the same way: when the display or the bus goes, a write
// to it fails with EPIPE, and the run ends through its own exit path.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers; idempotent. Called before the application
    // object exists, so a signal that comes while it starts waits in the
    // socket pair. False when the socket pair can't be made (the signals
    // then keep their default action).
    static bool install();
    // A quitting signal arrived and waits for the event loop.
    static bool isPending();

    // Reads the socket pair on this thread's event loop; install() first.
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

Q_SIGNALS:
    // One of the quitting signals arrived (SIGTERM, SIGINT or SIGHUP).
    void received(int signalNumber);

private:
    void readSignals();

    QSocketNotifier* m_notifier = nullptr;
};
