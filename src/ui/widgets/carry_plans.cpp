/*
 * Asks whether to carry a timetable's plans into lessons that match their subject and class, and
 * reports the outcome in message boxes. `preview_carry` decides whether to ask at all,
 * `carry_plans` does the move, and `undo_carry` can take back exactly the moves `carry_plans`
 * returned. All steps run inside one `run_guarded` call, and `moved` carries the outcome out to
 * the caller.
 */
#include "ui/widgets/carry_plans.h"

#include "core/timetable_carry.h"
#include "ui/guard.h"
#include "ui/modal.h"

#include <QStringList>

namespace {

const QString TITLE = QStringLiteral("Planungen mitnehmen");
// A longer list would not fit on the screen; the rest is counted.
constexpr int LISTED = 12;

QString plans_text(int n) {
    return n == 1 ? QStringLiteral("1 Planung") : QStringLiteral("%1 Planungen").arg(n);
}

// Lists at most `LISTED` plans and counts the rest. For example, 15 left-overs give 12 lines plus
// "… und 3 weitere", while exactly 12 give no extra line.
QString left_over_text(const std::vector<CarryLeftOver>& left_over) {
    QStringList lines;
    for (const CarryLeftOver& left : left_over) {
        if (lines.size() == LISTED) {
            lines << QStringLiteral("… und %1 weitere")
                         .arg(static_cast<int>(left_over.size()) - LISTED);
            break;
        }
        QString line = QStringLiteral("• %1: %2").arg(left.lesson_name, lesson_label(left.at));
        const QString title = left.title.trimmed();
        // The title is appended only when it is non-blank after trimming, so a plan without one
        // ends at its lesson.
        if (!title.isEmpty()) line += QStringLiteral(" – ") + title;
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

bool offer_carry_plans(QWidget* parent, Database& db, qint64 timetable_id, bool tell_nothing) {
    bool moved = false;
    // The lambda captures by reference so that `moved`, set inside it, reaches the return below.
    run_guarded(parent, [&] {
        const CarryPreview preview = preview_carry(db, timetable_id);
        // Plans with no lesson to go to (a timetable started empty and not
        // filled yet) are not worth a question: carrying would move nothing.
        if (preview.affected == 0 || preview.moves.empty()) {
            // If the teacher did not choose this command, nothing is said.
            if (!tell_nothing) return;
            QString text = QStringLiteral("Keine Planung muss mitgenommen werden.");
            // Plans may be affected yet find no lesson at all. In that case the message names
            // them, rather than claiming nothing needs carrying.
            if (!preview.left_over.empty()) {
                text = QStringLiteral("Keine Planung lässt sich mitnehmen: Für diese Planungen "
                                      "gibt es im neuen Stundenplan keine Stunde ihres Fachs "
                                      "und ihrer Klasse; sie bleiben, wo sie sind:\n") +
                       left_over_text(preview.left_over);
            }
            modal::information(parent, TITLE, text);
            return;
        }
        const QString lie = preview.affected == 1 ? QStringLiteral("liegt") : QStringLiteral("liegen");
        // The first `arg` fills %1 and %2, e.g. "3 Planungen" and "liegen". The next two calls
        // fill the week (%3) and year (%4) of `preview.first`.
        const QString ask =
            QStringLiteral("%1 %2 ab KW %3 · %4 in Stunden, die im neuen Stundenplan ein anderes "
                           "Fach oder eine andere Klasse haben. Mitnehmen?\n\n"
                           "Die Planungen jeder Klasse rücken je Fach in ihrer Reihenfolge in "
                           "die Stunden des neuen Stundenplans. Es wird nichts gelöscht.")
                .arg(plans_text(preview.affected), lie)
                .arg(preview.first.week)
                .arg(preview.first.year);
        // Any answer but Yes, including closing the box, leaves the plans untouched.
        if (modal::question(parent, TITLE, ask, QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::Yes) != QMessageBox::Yes) {
            return;
        }
        // The carry is worked out again by `carry_plans`, not taken from the preview, so its moves
        // and left-overs are what is reported and what undo reverses.
        const CarryPreview done = carry_plans(db, timetable_id);
        moved = !done.moves.empty();
        // One move gives "1 Planung wurde mitgenommen.", and four give "4 Planungen wurden
        // mitgenommen."
        QString result = moved ? QStringLiteral("%1 mitgenommen.")
                                     .arg(plans_text(static_cast<int>(done.moves.size())) +
                                          (done.moves.size() == 1 ? QStringLiteral(" wurde")
                                                                  : QStringLiteral(" wurden")))
                               : QStringLiteral("Es wurde keine Planung mitgenommen.");
        if (!done.left_over.empty()) {
            result += QStringLiteral("\n\nFür diese Planungen gibt es keine Stunde mehr; sie "
                                     "bleiben, wo sie sind:\n") +
                      left_over_text(done.left_over);
        }
        // When nothing moved there is nothing to undo, so only the result is shown.
        if (!moved) {
            modal::information(parent, TITLE, result);
            return;
        }
        result += QStringLiteral("\n\nMitnehmen rückgängig machen?");
        // Any answer but Yes keeps the carry, and `moved` stays true.
        if (modal::question(parent, TITLE, result) != QMessageBox::Yes) return;
        undo_carry(db, done);
        // After the undo, the caller has nothing to redraw.
        moved = false;
    });
    return moved;
}
