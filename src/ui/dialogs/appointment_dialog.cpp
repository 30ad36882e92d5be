/*
 * Builds and runs the appointment form. The constructor lays out title, date, start, end and
 * notes, fills them from an existing appointment when one is given, and then takes a snapshot of
 * the fields. save_clicked checks the title and both times, builds an AppointmentInput on the
 * chosen date, and passes it to the store step from set_store. It accepts only when that step did
 * not throw. reject compares the fields with the snapshot through edited() and lets
 * modal::may_leave_unsaved decide whether to close, with save_clicked offered as the way to keep
 * the input.
 */
#include "appointment_dialog.h"

#include "ui/modal.h"
#include "ui/widgets/text_tab.h"
#include "ui/widgets/time_field.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The invalid rule applies only to a line edit whose dynamic property invalid is "true"; the focus
// rules give the focused field a gold border and a lighter background.
const char* const DIALOG_STYLE = R"(
QDialog#AppointmentDialog { background: rgba(10,16,26,0.96); }
QDialog#AppointmentDialog QLabel { color: rgba(255,255,255,0.86); }
QLineEdit, QDateEdit, QPlainTextEdit {
  padding: 6px 10px; border-radius: 10px; border: 1px solid rgba(255,255,255,0.14);
  background: rgba(255,255,255,0.06); color: rgba(255,255,255,0.92);
}
QPlainTextEdit { padding: 8px 10px; }
QLineEdit:focus, QDateEdit:focus, QPlainTextEdit:focus {
  border: 1px solid rgba(255,215,0,0.35); background: rgba(255,255,255,0.08);
}
QLineEdit[invalid="true"] { border: 1px solid rgba(255,120,120,0.70); }
QPushButton {
  padding: 6px 12px; border-radius: 10px; border: 1px solid rgba(255,255,255,0.12);
  background: rgba(255,255,255,0.06); color: rgba(255,255,255,0.90);
}
QPushButton:hover { background: rgba(255,255,255,0.09); }
QPushButton:pressed { background: rgba(255,255,255,0.04); }
QDateEdit::drop-down { width: 22px; border: none; background: transparent; }
QCalendarWidget { border: 1px solid rgba(255,255,255,0.10); }
QCalendarWidget QWidget, QAbstractItemView {
  background: rgba(10,16,26,0.98); color: rgba(255,255,255,0.92); outline: 0;
  selection-background-color: rgba(255,215,0,0.20); selection-color: rgba(255,255,255,0.96);
}
QAbstractItemView { border: 1px solid rgba(255,255,255,0.10); }
QCalendarWidget QTableView { gridline-color: rgba(255,255,255,0.08); }
QCalendarWidget QToolButton {
  background: rgba(255,255,255,0.06); border-radius: 10px; padding: 4px 10px;
  color: rgba(255,255,255,0.92);
}
)";

// Both time fields are made here, so they share the minimum width of 110 and differ only in object
// name.
TimeField* time_field(const char* name, QWidget* parent) {
    auto* t = new TimeField(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setMinimumWidth(110);
    return t;
}

}  // namespace

AppointmentDialog::AppointmentDialog(QWidget* parent, const std::optional<Appointment>& appt)
    : QDialog(parent) {
    setObjectName(QStringLiteral("AppointmentDialog"));
    setWindowTitle(QStringLiteral("Termin"));
    setMinimumWidth(520);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QString::fromUtf8(DIALOG_STYLE));

    auto* root = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    title_ = new QLineEdit(this);
    title_->setObjectName(QStringLiteral("appt_title"));
    date_ = new_date_field(this);
    date_->setObjectName(QStringLiteral("appt_date"));
    start_ = time_field("appt_start", this);
    end_ = time_field("appt_end", this);
    notes_ = new QPlainTextEdit(this);
    notes_->setObjectName(QStringLiteral("appt_notes"));
    notes_->setMinimumHeight(140);
    tab_moves_on(notes_);

    form->addRow(QStringLiteral("Titel"), title_);
    form->addRow(QStringLiteral("Datum"), date_);
    form->addRow(QStringLiteral("Start"), start_);
    form->addRow(QStringLiteral("Ende"), end_);
    form->addRow(QStringLiteral("Notiz"), notes_);
    root->addLayout(form);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("appt_cancel"));
    // With auto-default off, Abbrechen never becomes the button that Enter presses, even while it
    // has focus, so Enter always goes to Speichern.
    cancel->setAutoDefault(false);
    auto* save = new QPushButton(QStringLiteral("Speichern"), this);
    save->setObjectName(QStringLiteral("appt_save"));
    save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    root->addLayout(buttons);
    // QDialog::reject is virtual, so this reaches the override below and its question about
    // unsaved input.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &AppointmentDialog::save_clicked);

    // Today's date is used for a new appointment, and also for one whose start text cannot be
    // parsed.
    date_->setDate(QDate::currentDate());
    if (appt) {
        title_->setText(appt->title);
        // A long title shows its beginning, not its end.
        title_->setCursorPosition(0);
        notes_->setPlainText(appt->notes);
        if (const auto start = parse_appointment_time(appt->starts_at)) {
            date_->setDate(start->date());
            // Seconds are dropped: a start at 8:15:42 is shown as 8:15.
            start_->set_time(QTime(start->time().hour(), start->time().minute()));
        }
        // Only the end's time is taken: the dialog keeps an appointment on one day.
        if (const auto end = parse_appointment_time(appt->ends_at)) {
            end_->set_time(QTime(end->time().hour(), end->time().minute()));
        }
    }
    // The snapshot is taken after every field is filled, so an untouched dialog is not edited. The
    // date is part of it, so changing only the date counts as a change.
    opened_with_ = state();
}

// Five texts in a fixed order. The time fields give their text, not a parsed time.
QStringList AppointmentDialog::state() const {
    return {title_->text(), date_->date().toString(Qt::ISODate), start_->text(), end_->text(),
            notes_->toPlainText()};
}

bool AppointmentDialog::edited() const { return state() != opened_with_; }

// The trimmed title names the appointment in the question, falling back to Termin when it is
// blank. The dialog closes only when may_leave_unsaved returns true.
void AppointmentDialog::reject() {
    const QString title = title_->text().trimmed();
    if (modal::may_leave_unsaved(this, edited(), title.isEmpty() ? QStringLiteral("Termin") : title,
                                 [this] { save_clicked(); })) {
        QDialog::reject();
    }
}

// name is the field's label, Start or Ende, quoted in the warning. The field's whole text is
// selected, so the next keystroke replaces it.
bool AppointmentDialog::time_readable(TimeField* field, const QString& name) {
    if (field->is_readable()) return true;
    modal::warning(this, QStringLiteral("Uhrzeit unklar"),
                   QStringLiteral("„%1“ ist als %2 keine Uhrzeit.\n"
                                  "Schreib sie z. B. als 8, 800, 8:00 oder 14.30.")
                       .arg(field->text().trimmed(), name));
    field->setFocus();
    field->selectAll();
    return false;
}

// Checks run in this order: title, start readable, end readable, start present. The first one that
// fails warns, moves the focus there and returns with the dialog still open.
void AppointmentDialog::save_clicked() {
    if (title_->text().trimmed().isEmpty()) {
        modal::warning(this, QStringLiteral("Fehlt"), QStringLiteral("Bitte einen Titel eingeben."));
        title_->setFocus();
        return;
    }
    // The || stops at the start field, so only one warning appears even when both times are
    // unreadable.
    if (!time_readable(start_, QStringLiteral("Start")) || !time_readable(end_, QStringLiteral("Ende"))) {
        return;
    }
    // A time she did not type is never stored: no start, no appointment.
    const std::optional<QTime> start = start_->time();
    if (!start) {
        modal::warning(this, QStringLiteral("Fehlt"),
                       QStringLiteral("Bitte eine Startzeit eingeben, z. B. 8 oder 8:30."));
        start_->setFocus();
        return;
    }
    AppointmentInput input =
        appointment_input(title_->text(), notes_->toPlainText(), date_->date(), *start, QTime(0, 0));
    // An empty end is no end; an end typed as 0:00 is kept as typed.
    if (const std::optional<QTime> end = end_->time()) {
        // The end takes the dialog's single date, so start and end always fall on the same day.
        input.ends_at = appointment_time_text(date_->date(), *end);
    }
    // Without a store step, the input is only handed back through result().
    if (store_) {
        try {
            store_(input);
        } catch (const std::exception& e) {
            // The teacher's input stays in the fields for another try.
            modal::critical(this, QStringLiteral("Fehler"),
                            QStringLiteral("Der Termin konnte nicht gespeichert werden: ") +
                                QString::fromUtf8(e.what()));
            return;
        } catch (...) {
            modal::critical(this, QStringLiteral("Fehler"),
                            QStringLiteral("Der Termin konnte nicht gespeichert werden."));
            return;
        }
    }
    // result_ is set only here, after the store step went through, so a rejected dialog leaves
    // result() empty.
    result_ = input;
    accept();
}
