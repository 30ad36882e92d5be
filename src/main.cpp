#include "ui/startup.h"
#include "ui/warm_start.h"

int main(int argc, char* argv[]) {
    // Before any Qt object exists: the platform plugin is loaded with the application.
    point_qt_to_plugins();
    // While the process is small and has no other thread.
    declare_unreachable_session_bus();
    if (const std::optional<int> code = answer_in_terminal(argc, argv)) return *code;
    // Started before the application object, whose connection to the window
    // system it overlaps.
    const std::unique_ptr<EarlyStore> early = EarlyStore::begin(argc, argv);
    KalvoraApplication app(argc, argv);
    // The toolkit has taken its own options (-platform and the like) out already.
    return run_kalvora(app, app.arguments(), early.get());
}
