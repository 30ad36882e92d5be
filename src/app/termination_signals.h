#pragma once

#include <functional>

class QObject;

// A desktop session that ends, `kill` and Ctrl+C in a terminal ask the program
// to end with SIGTERM, SIGHUP or SIGINT. Instead of dying on the spot, the
// program then runs `close` from its event loop (which closes the window the
// usual way, automatic backup included). The handler only writes a byte to a
// pipe; `close` runs on the main thread. `owner` keeps the watch alive. A second signal ends the program at once.
void close_on_termination_signals(QObject* owner, std::function<void()> close);
