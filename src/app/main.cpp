#include "app/startup.h"

// The whole start, in order: the command line, the lock of the data folder,
// the store, the window, the event loop (run_kalvora).
int main(int argc, char* argv[]) {
    // --help and --version are asked in a terminal that may have no display.
    if (const std::optional<int> code = answer_in_terminal(argc, argv)) return *code;
    KalvoraApplication app(argc, argv);
    // The toolkit has taken its own options (-platform and the like) out already.
    return run_kalvora(app, app.arguments());
}
