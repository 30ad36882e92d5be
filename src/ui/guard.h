#pragma once

#include "ui/modal.h"

#include <QWidget>
#include <exception>
#include <utility>

// Runs one user command. An exception ends the command (its remaining steps
// do not run) and is shown in a "Fehler" box; it never reaches Qt's event
// loop. Returns false when the command failed.
template <class F>
bool run_guarded(QWidget* parent, F&& command) {
    try {
        std::forward<F>(command)();
        return true;
    } catch (const std::exception& e) {
        modal::critical(parent, QStringLiteral("Fehler"), QString::fromUtf8(e.what()));
    } catch (...) {
        modal::critical(parent, QStringLiteral("Fehler"), QStringLiteral("Unbekannter Fehler"));
    }
    return false;
}

// For optional steps whose failure is of no concern to the teacher.
template <class F>
bool run_silently(F&& step) noexcept {
    try {
        std::forward<F>(step)();
        return true;
    } catch (...) {
        return false;
    }
}
