#include "ui/startup.h"

int main(int argc, char* argv[]) {
    // Before any Qt object exists: the platform plugin is loaded with the application.
    point_qt_to_plugins();
    KalvoraApplication app(argc, argv);
    return run_kalvora(app);
}
