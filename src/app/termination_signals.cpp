#include "app/termination_signals.h"

#include <QObject>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signal_pipe[2] = {-1, -1};

extern "C" void on_termination_signal(int) {
    const char byte = 1;
    // Async-signal-safe; a full pipe already holds a request to close.
    [[maybe_unused]] const ssize_t written = ::write(signal_pipe[0], &byte, 1);
}

}  // namespace

void close_on_termination_signals(QObject* owner, std::function<void()> close) {
    if (signal_pipe[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signal_pipe) != 0) {
        signal_pipe[0] = signal_pipe[1] = -1;
        return;  // the signals then end the program as they would anyway
    }
    auto* notifier = new QSocketNotifier(signal_pipe[1], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner,
                     [close = std::move(close), notifier] {
                         char bytes[16];
                         while (::read(signal_pipe[1], bytes, sizeof bytes) > 0) {
                         }
                         // A second signal while the window closes ends the
                         // program at once, as a signal does without this watch.
                         for (const int sig : {SIGTERM, SIGHUP, SIGINT}) std::signal(sig, SIG_DFL);
                         notifier->setEnabled(false);
                         close();
                     });
    struct sigaction action = {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &action, nullptr);
}
