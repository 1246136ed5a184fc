#include "platform/QuitSignals.h"

#include <QSocketNotifier>

#include <array>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array kQuitting = {SIGTERM, SIGINT, SIGHUP};

// [0] is read by the event loop, [1] written by the handler.
int pairEnds[2] = {-1, -1};

// Only async-signal-safe calls: one byte per signal, errno kept for the
// code the signal interrupted. A full socket already holds a wake-up.
void onSignal(int number)
{
    const int saved = errno;
    const char byte = char(number);
    [[maybe_unused]] const ssize_t sent = ::send(pairEnds[1], &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    errno = saved;
}

// A write to a connection whose other end has gone (the X server at
// logout, a bus) fails with EPIPE instead of ending the process. A handler
// rather than SIG_IGN: programs started from here get the default back.
void onBrokenPipe(int)
{
}

} // namespace

bool QuitSignals::install()
{
    // Past the file-size limit, a write fails (EFBIG) instead of the kernel
    // ending the process with the work in it.
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction pipe = {};
    pipe.sa_handler = onBrokenPipe;
    sigemptyset(&pipe.sa_mask);
    pipe.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &pipe, nullptr);
    if (pairEnds[0] >= 0)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pairEnds) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on: the loop acts on the signal itself.
    action.sa_flags = SA_RESTART;
    for (const int number : kQuitting)
        ::sigaction(number, &action, nullptr);
    return true;
}

bool QuitSignals::isPending()
{
    char byte = 0;
    return pairEnds[0] >= 0 && ::recv(pairEnds[0], &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
}

QuitSignals::QuitSignals(QObject* parent)
    : QObject(parent)
{
    if (pairEnds[0] < 0)
        return;
    m_notifier = new QSocketNotifier(pairEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readSignals);
}

QuitSignals::~QuitSignals() = default;

void QuitSignals::readSignals()
{
    char bytes[16];
    for (;;) {
        const ssize_t got = ::recv(pairEnds[0], bytes, sizeof bytes, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        for (ssize_t i = 0; i < got; ++i)
            Q_EMIT received(int(bytes[i]));
    }
}
