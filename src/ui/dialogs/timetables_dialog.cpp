/*
 * Lists every timetable with the span of weeks it holds for, and runs commands on the chosen one.
 * fill reloads all_ from TimetableStore and rebuilds the rows, each row carrying its timetable id.
 * chosen maps the current row back into all_, and follow_choice enables the buttons to match. Each
 * button runs through run_guarded, so a store exception ends the command in a "Fehler" box. The
 * edit commands open a small dialog whose save handler writes straight to the store, and fill then
 * runs again with the same timetable kept chosen.
 */
#include "ui/dialogs/timetables_dialog.h"

#include "core/week_timetable.h"
#include "ui/dialogs/timetable_dialogs.h"
#include "ui/guard.h"
#include "ui/widgets/carry_plans.h"
#include "ui/modal.h"
#include "ui/widgets/teacher_text.h"
#include "ui/widgets/wrap_label.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// "bis KW 33 – 2027 (28 Wochen)" and the like: the weeks one timetable holds for.
QString span_text(const std::vector<TimetableInfo>& all, const TimetableInfo& t) {
    // The span ends with the week before the next timetable's first week: a successor starting in
    // KW 34 gives "bis KW 33". With no successor, a timetable with a first week runs "ohne Ende",
    // and one without a first week holds for all weeks. The week count is added only when there is
    // both a first week and an end.
    const std::optional<IsoWeek> end = next_first_week(all, t.id);
    QString text;
    if (!end) {
        text = t.first_week ? QStringLiteral("ohne Ende") : QStringLiteral("für alle Wochen");
    } else {
        text = QStringLiteral("bis ") + timetable_week(shift_iso_week(*end, -1));
        if (t.first_week) {
            const int n = weeks_between(*t.first_week, *end);
            text += n == 1 ? QStringLiteral(" (1 Woche)") : QStringLiteral(" (%1 Wochen)").arg(n);
        }
    }
    if (t.ab_weeks) text += QStringLiteral(" · A/B-Wochen");
    return text;
}

}  // namespace

TimetablesDialog::TimetablesDialog(QWidget* parent, Database& db, const IsoWeek& active_week)
    : QDialog(parent), db_(db), active_week_(active_week) {
    setWindowTitle(QStringLiteral("Stundenpläne"));
    setModal(true);
    resize(620, 420);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);
    auto* hint = new WrapLabel(
        QStringLiteral("Jeder Stundenplan gilt ab seiner ersten Woche, bis der nächste beginnt. "
                       "Fett: der Stundenplan der angezeigten Woche."),
        this);
    hint->setProperty("role", "muted");
    col->addWidget(hint);

    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    list_ = new QListWidget(this);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setTextElideMode(Qt::ElideRight);
    list_->setSpacing(3);
    row->addWidget(list_, 1);

    auto* buttons = new QVBoxLayout();
    buttons->setSpacing(8);
    // Each command runs through run, so a store exception ends it in an error box. autoDefault is
    // off so that Enter does not press a focused command such as Löschen.
    auto add = [&](const QString& text, void (TimetablesDialog::*command)()) {
        auto* b = new QPushButton(text, this);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, command] { run([&] { (this->*command)(); }); });
        buttons->addWidget(b);
        return b;
    };
    rename_ = add(QStringLiteral("Umbenennen…"), &TimetablesDialog::rename_chosen);
    move_ = add(QStringLiteral("Erste Woche ändern…"), &TimetablesDialog::move_chosen);
    ab_ = add(QStringLiteral("A/B-Wochen…"), &TimetablesDialog::set_ab_of_chosen);
    carry_ = add(QStringLiteral("Planungen mitnehmen…"), &TimetablesDialog::carry_into_chosen);
    carry_->setToolTip(QStringLiteral(
        "Legt die Planungen der Wochen dieses Stundenplans, deren Stunde jetzt ein anderes Fach "
        "oder eine andere Klasse hat, in die Stunden ihrer Klasse und ihres Fachs."));
    delete_ = add(QStringLiteral("Löschen…"), &TimetablesDialog::delete_chosen);
    delete_->setProperty("role", "danger");
    buttons->addStretch(1);
    row->addLayout(buttons);
    col->addLayout(row, 1);

    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setText(QStringLiteral("Schließen"));
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    col->addWidget(close);

    // Connected before fill, so the first setCurrentRow already updates the buttons. The timetable
    // in force in the shown week is chosen first.
    connect(list_, &QListWidget::currentRowChanged, this, [this] { follow_choice(); });
    fill(TimetableCalendar(db_).timetable_of(active_week_).id);
    list_->setFocus();
}

template <class F>
void TimetablesDialog::run(F&& command) {
    run_guarded(this, std::forward<F>(command));
}

void TimetablesDialog::fill(qint64 keep_id) {
    // all_ is replaced here, so pointers from chosen() and references into all_ go stale; callers
    // copy the id first.
    all_ = TimetableStore(db_).list_timetables();
    // Recomputed on every fill, because a move or delete can change which timetable holds the
    // shown week; that one is drawn bold.
    const qint64 shown_id = TimetableCalendar(db_).timetable_of(active_week_).id;
    list_->clear();
    // Row 0 stays chosen when keep_id matches no timetable in the new list.
    int keep_row = 0;
    for (const TimetableInfo& t : all_) {
        const QString text = timetable_title(t) + QLatin1Char('\n') + span_text(all_, t);
        auto* item = new QListWidgetItem(text, list_);
        item->setData(Qt::UserRole, QVariant::fromValue(t.id));
        item->setToolTip(tooltip_text(text));
        if (t.id == shown_id) {
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
        }
        if (t.id == keep_id) keep_row = list_->count() - 1;
    }
    // follow_choice is also called directly, because with an empty list setCurrentRow(0) changes
    // nothing and emits no signal.
    list_->setCurrentRow(keep_row);
    follow_choice();
}

void TimetablesDialog::select_timetable(qint64 id) {
    for (int i = 0; i < list_->count(); ++i) {
        if (list_->item(i)->data(Qt::UserRole).toLongLong() == id) list_->setCurrentRow(i);
    }
}

const TimetableInfo* TimetablesDialog::chosen() const {
    // Points into all_ and is valid only until the next fill. It is null when no row is current or
    // the row's id is not in all_.
    const QListWidgetItem* item = list_->currentItem();
    if (!item) return nullptr;
    const qint64 id = item->data(Qt::UserRole).toLongLong();
    for (const TimetableInfo& t : all_) {
        if (t.id == id) return &t;
    }
    return nullptr;
}

void TimetablesDialog::follow_choice() {
    const TimetableInfo* t = chosen();
    // The first timetable holds from the start: no first week to move, and
    // nothing before it to fall back to.
    const bool later = t && t->first_week;
    rename_->setEnabled(t != nullptr);
    ab_->setEnabled(t != nullptr);
    move_->setEnabled(later);
    carry_->setEnabled(later);
    delete_->setEnabled(later);
}

void TimetablesDialog::rename_chosen() {
    const TimetableInfo* t = chosen();
    if (!t) return;
    const qint64 id = t->id;
    // The id is copied because fill replaces all_, which t points into. An exception from
    // rename_timetable keeps the dialog open with its input, and fill runs only after an accepted
    // dialog.
    TimetableNameDialog dialog(this, timetable_title(*t), t->name);
    dialog.set_save_handler([&](const QString& name) {
        TimetableStore(db_).rename_timetable(id, name);
        return true;
    });
    if (modal::exec_dialog(dialog) == QDialog::Accepted) fill(id);
}

void TimetablesDialog::move_chosen() {
    const TimetableInfo* t = chosen();
    // The first timetable has no first week to move, so nothing opens for it even when this is
    // called directly.
    if (!t || !t->first_week) return;
    const qint64 id = t->id;
    TimetableWeekDialog dialog(this, timetable_title(*t), *t->first_week);
    dialog.set_save_handler([&](const IsoWeek& first) {
        TimetableStore(db_).move_timetable(id, first);
        return true;
    });
    if (modal::exec_dialog(dialog) != QDialog::Accepted) return;
    fill(id);
    // Weeks it gained may hold plans of other lessons.
    offer_carry_plans(this, db_, id);
}

void TimetablesDialog::carry_into_chosen() {
    const TimetableInfo* t = chosen();
    if (!t || !t->first_week) return;
    offer_carry_plans(this, db_, t->id, true);
}

void TimetablesDialog::set_ab_of_chosen() {
    const TimetableInfo* t = chosen();
    if (!t) return;
    const qint64 id = t->id;
    AbWeeksDialog dialog(this, timetable_title(*t),
                         {t->ab_weeks, t->ab_anchor.value_or(active_week_), t->ab_skip_free_weeks});
    dialog.set_save_handler([&](const AbWeeksInput& in) {
        TimetableStore(db_).set_ab_weeks(id, in.on, in.anchor, in.skip_free_weeks);
        return true;
    });
    if (modal::exec_dialog(dialog) == QDialog::Accepted) fill(id);
}

void TimetablesDialog::delete_chosen() {
    const TimetableInfo* t = chosen();
    if (!t || !t->first_week) return;
    const qint64 id = t->id;
    // The entry before this one in all_ gets its weeks back. It is named in the question and
    // chosen after the delete.
    const auto self = std::find_if(all_.begin(), all_.end(), [&](const auto& x) { return x.id == id; });
    const TimetableInfo& before = *std::prev(self);
    const std::optional<IsoWeek> end = next_first_week(all_, id);
    const QString fallback = QStringLiteral("„%1“").arg(timetable_title(before));
    QString weeks;
    // With no later timetable, everything from its first week on falls back. Otherwise the n weeks
    // up to the week before the next first week fall back, with a singular wording when n is 1.
    if (!end) {
        weeks = QStringLiteral("Ab %1 gilt dann für alle Wochen wieder der Stundenplan davor, %2.")
                    .arg(timetable_week(*t->first_week), fallback);
    } else {
        const int n = weeks_between(*t->first_week, *end);
        weeks = n == 1 ? QStringLiteral("Seine eine Woche, %1, bekommt wieder den Stundenplan "
                                        "davor, %2.")
                             .arg(timetable_week(*t->first_week), fallback)
                       : QStringLiteral("Seine %1 Wochen, %2 bis %3, bekommen wieder den "
                                        "Stundenplan davor, %4.")
                             .arg(n)
                             .arg(timetable_week(*t->first_week),
                                  timetable_week(shift_iso_week(*end, -1)), fallback);
    }
    const QString text =
        QStringLiteral("„%1“ löschen?\n\n%2\n\nPlanungen und Änderungen einzelner Wochen bleiben "
                       "erhalten.")
            .arg(timetable_title(*t), weeks);
    // Any answer but Yes returns before the store is touched.
    if (modal::question(this, QStringLiteral("Stundenplan löschen"), text) != QMessageBox::Yes) {
        return;
    }
    TimetableStore(db_).delete_timetable(id);
    // fill takes the id by value, so before.id is read before all_ is replaced.
    fill(before.id);
}
