#pragma once

#include "core/errors.h"
#include "ui/modal.h"

#include <QDialog>
#include <QString>
#include <exception>
#include <type_traits>
#include <utility>

// The OK or Save button of a dialog that stores something: the dialog closes
// only once `save` went through. A failure is shown in German and the dialog
// stays open with everything typed, so the teacher can try again or copy
// her text. `lead` says what failed ("Konnte Planung nicht speichern:").
// A `save` that returns false has told the teacher why itself and keeps the
// dialog open as well.
template <class F>
bool accept_when_saved(QDialog& dialog, const QString& lead, F&& save) {
    QString why;
    try {
        if constexpr (std::is_same_v<std::invoke_result_t<F>, bool>) {
            if (!std::forward<F>(save)()) return false;
        } else {
            std::forward<F>(save)();
        }
        dialog.accept();
        return true;
    } catch (const std::exception& e) {
        why = error_text(e);
    } catch (...) {
        why = QStringLiteral("Unbekannter Fehler");
    }
    modal::critical(&dialog, QStringLiteral("Fehler"), lead + QLatin1Char('\n') + why);
    return false;
}
