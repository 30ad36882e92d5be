/*
 * Builds and runs the appointments page: a header with title, a count of past appointments and the
 * command buttons, above a list view whose model holds the sorted appointment records and whose
 * delegate paints and measures each entry. refresh() reads every appointment only when the
 * database version differs from the one the shown list was read at, and swaps the model's rows
 * only when they really differ; show_today() then scrolls to the first appointment from today on.
 * Each command runs through run_guarded, and each one that writes ends with refresh(), so the
 * list, its version stamp and the buttons follow the store. New and edit then select the
 * appointment they touched.
 */
#include "termine_page.h"
#include "core/store_appointments.h"

#include "appointment_list.h"
#include "core/appointment_ics.h"
#include "core/appointment_times.h"
#include "ui/guard.h"
#include "ui/dialogs/appointment_dialog.h"
#include "ui/dialogs/appointment_import_dialog.h"
#include "ui/modal.h"
#include "ui/widgets/wrap_label.h"

#include <QDir>
#include <QDate>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Shown in place of the list while the store holds no appointments; refresh() shows exactly one of
// the two.
const QString EMPTY_HINT =
    QStringLiteral("Noch keine Termine.\nErstelle oben rechts einen neuen Termin.");

// Rules matched by object name: tool_button gives each button one of the three ToolButton names,
// and the constructor names the labels and the list.
const char* const PAGE_STYLE = R"(
#PageTitle { font-size: 22px; font-weight: 700; color: #f3f6fb; }
#PageSubtitle, #PastCount { color: rgba(255,255,255,0.55); }
#EmptyHint { font-size: 13px; padding: 24px; color: rgba(255,255,255,0.60); }
QPushButton#ToolButton, QPushButton#ToolButtonPrimary, QPushButton#ToolButtonDanger {
  padding: 6px 12px; border-radius: 10px; min-height: 28px;
}
QPushButton#ToolButton {
  border: 1px solid rgba(255,255,255,0.14); background: rgba(255,255,255,0.08);
}
QPushButton#ToolButton:hover { background: rgba(255,255,255,0.09); border: 1px solid rgba(255,255,255,0.18); }
QPushButton#ToolButtonPrimary {
  background: rgb(255,196,46); color: rgb(20,24,29); border: 1px solid rgba(255,196,46,0.65);
  font-weight: 600;
}
QPushButton#ToolButtonPrimary:hover { background: rgb(255,206,70); border: 1px solid rgba(255,196,46,0.80); }
QPushButton#ToolButtonPrimary:pressed { background: rgb(235,180,35); border: 1px solid rgba(255,196,46,0.85); }
QPushButton#ToolButtonDanger {
  border: 1px solid rgba(255,120,120,0.28); background: rgba(255,120,120,0.12);
}
QPushButton#ToolButtonDanger:hover { background: rgba(255,120,120,0.16); border: 1px solid rgba(255,120,120,0.36); }
QPushButton#ToolButton:disabled, QPushButton#ToolButtonPrimary:disabled, QPushButton#ToolButtonDanger:disabled {
  background: rgba(255,255,255,0.06); color: rgba(255,255,255,0.35); border: 1px solid rgba(255,255,255,0.10);
}
QPushButton:disabled {
  background: rgba(255,255,255,0.03); border: 1px solid rgba(255,255,255,0.10); color: rgba(255,255,255,0.35);
}
QListView#AppointmentsList { background: transparent; border: none; outline: 0; }
)";

// Gives the button its object name so the page style sheet reaches it; auto-default is off so
// Return does not press it as a default button.
QPushButton* tool_button(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Wraps a file name in German low and high quotation marks for the message texts.
QString quoted(const QString& s) { return QStringLiteral("„") + s + QStringLiteral("“"); }

// Exactly one takes the singular text untouched; any other count fills %1 of the plural. A
// placeholder left over is filled by the caller's next arg: for 3, "%1 Termine wurden in %2
// gespeichert." becomes "3 Termine wurden in %2 gespeichert.", and the next arg fills %2. For 1,
// that arg fills %2 of the singular, its lowest placeholder.
QString count_text(int n, const char* one, const char* many) {
    return n == 1 ? QString::fromUtf8(one) : QString::fromUtf8(many).arg(n);
}

}  // namespace

TerminePage::TerminePage(Database& db, QWidget* parent) : Page(parent), db_(db) {
    setObjectName(QStringLiteral("TerminePage"));
    setStyleSheet(QString::fromUtf8(PAGE_STYLE));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(12);

    auto* head = new QHBoxLayout();
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Termine"), this);
    title->setObjectName(QStringLiteral("PageTitle"));
    auto* subtitle = new QLabel(QStringLiteral("global · offline"), this);
    subtitle->setObjectName(QStringLiteral("PageSubtitle"));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    // Hidden until show_today finds at least one past appointment above the first upcoming one.
    past_ = new QLabel(this);
    past_->setObjectName(QStringLiteral("PastCount"));
    past_->hide();
    titles->addWidget(past_);
    head->addLayout(titles);
    head->addStretch(1);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    auto* import = tool_button(QStringLiteral("Import…"), "ToolButton", this);
    import->setToolTip(QStringLiteral("Termine aus einer Kalenderdatei (.ics) übernehmen"));
    auto* exporter = tool_button(QStringLiteral("Export…"), "ToolButton", this);
    exporter->setToolTip(QStringLiteral("Alle Termine als Kalenderdatei (.ics) speichern"));
    auto* create = tool_button(QStringLiteral("Neuer Termin…"), "ToolButtonPrimary", this);
    edit_ = tool_button(QStringLiteral("Bearbeiten…"), "ToolButton", this);
    delete_ = tool_button(QStringLiteral("Löschen"), "ToolButtonDanger", this);
    for (QPushButton* b : {import, exporter}) buttons->addWidget(b);
    // Keeps import and export apart from the commands on single appointments.
    buttons->addSpacing(10);
    for (QPushButton* b : {create, edit_, delete_}) buttons->addWidget(b);
    head->addLayout(buttons);
    root->addLayout(head);

    // One painted card per visible appointment: years of appointments cost
    // no more to show than a screenful.
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("AppointmentsList"));
    // The model and the delegate are children of the list and are deleted with it.
    model_ = new AppointmentListModel(list_);
    list_->setModel(model_);
    delegate_ = new AppointmentDelegate(list_);
    list_->setItemDelegate(delegate_);
    list_->setFrameShape(QFrame::NoFrame);
    // Entries differ in height because titles wrap, so the view must not assume one height for
    // all.
    list_->setUniformItemSizes(false);
    list_->setSpacing(3);  // around each entry: 6 between two
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->verticalScrollBar()->setSingleStep(12);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Key presses reach the list itself, resizes reach its viewport; eventFilter tells the two
    // apart by the watched object.
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
    root->addWidget(list_, 1);

    hint_ = new WrapLabel(EMPTY_HINT, this);
    hint_->setObjectName(QStringLiteral("EmptyHint"));
    hint_->setAlignment(Qt::AlignCenter);
    hint_->hide();
    root->addWidget(hint_, 1);

    connect(create, &QPushButton::clicked, this, [this] { run_guarded(this, [&] { new_clicked(); }); });
    connect(edit_, &QPushButton::clicked, this, [this] { run_guarded(this, [&] { edit_clicked(); }); });
    connect(delete_, &QPushButton::clicked, this,
            [this] { run_guarded(this, [&] { delete_clicked(); }); });
    connect(import, &QPushButton::clicked, this,
            [this] { run_guarded(this, [&] { import_clicked(); }); });
    connect(exporter, &QPushButton::clicked, this,
            [this] { run_guarded(this, [&] { export_clicked(); }); });
    connect(list_, &QListView::doubleClicked, this,
            [this] { run_guarded(this, [&] { edit_clicked(); }); });
    // Edit and delete act on the current index, so their enabled state follows it.
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { update_buttons(); });
    // No entry is current yet, so edit and delete start disabled.
    update_buttons();
}

namespace {

// Order matters, so both sides must be sorted the same way; vectors of different length are never
// equal, and two empty ones are.
bool same_entries(const std::vector<AppointmentRecord>& a, const std::vector<AppointmentRecord>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.id == y.id && x.starts_at == y.starts_at && x.ends_at == y.ends_at &&
               x.title == y.title && x.notes == y.notes;
    });
}

}  // namespace

void TerminePage::refresh() {
    // Nothing written since the last read: the list is still what the
    // store holds, and a visit costs no read of every appointment.
    std::optional<Database::Version> now;
    // A failed version read leaves now empty, which forces the full read below.
    run_silently([&] { now = db_.version(); });
    // read_at_ is only set after a successful read, so a match means the shown list is what the
    // store holds.
    if (now && now == read_at_) {
        list_->selectionModel()->clear();
        update_buttons();
        return;
    }
    std::vector<AppointmentRecord> fresh;
    // An unreadable table shows as an empty one; the page stays usable.
    read_at_ = run_silently([&] { fresh = AppointmentStore(db_).list_appointments(); }) ? now : std::nullopt;
    // Sorted before the comparison, since same_entries compares position by position.
    sort_appointments(fresh);
    const bool empty = fresh.empty();
    list_->setVisible(!empty);
    hint_->setVisible(empty);
    // A visit that finds the appointments unchanged keeps the list and its
    // measured entries; only the selection goes, as after any refresh.
    if (same_entries(model_->rows(), fresh)) {
        list_->selectionModel()->clear();
    } else {
        // The model takes over the fresh rows.
        model_->set_rows(std::move(fresh));
    }
    // Also clears the selection and makes the next upcoming appointment current.
    show_today();
    update_buttons();
}

void TerminePage::show_today() {
    // A teacher looks for today and the weeks ahead, not three years back:
    // the list opens at the first appointment from today on, the past ones
    // above it counted.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const auto& rows = model_->rows();
    int next = 0;
    while (next < int(rows.size()) && rows[size_t(next)].starts_at.trimmed() < today) ++next;
    // For example, 4 past appointments give "4 vergangene Termine darüber"; 0 hides the label.
    past_->setText(next == 1 ? QStringLiteral("1 vergangener Termin darüber")
                             : QStringLiteral("%1 vergangene Termine darüber").arg(next));
    past_->setVisible(next > 0);
    list_->selectionModel()->clear();
    // No appointment lies ahead (every one is past, or the list is empty): nothing is selected and
    // the list shows its end.
    if (next >= int(rows.size())) {
        // When the delegate reports entries measured anew, the layout is redone first so the
        // scroll uses their real heights.
        if (delegate_->measure_near(next - 1)) list_->doItemsLayout();
        list_->scrollToBottom();
        return;
    }
    const QModelIndex index = model_->index(next);
    if (delegate_->measure_near(next)) list_->doItemsLayout();
    list_->setCurrentIndex(index);
    // The next appointment goes to the top, with the past ones reachable above it.
    list_->scrollTo(index, QAbstractItemView::PositionAtTop);
}

void TerminePage::select_appointment(qint64 id) {
    list_->selectionModel()->clear();
    // A negative row means the id is not in the list; the selection then stays empty.
    const int row = model_->row_of(id);
    if (row >= 0) {
        const QModelIndex index = model_->index(row);
        if (delegate_->measure_near(row)) list_->doItemsLayout();
        list_->setCurrentIndex(index);
        // Scrolls only as far as needed to bring the entry into view, unlike show_today, which
        // puts its entry at the top.
        list_->scrollTo(index);
    }
    update_buttons();
}

bool TerminePage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::Resize) {
        // Titles wrap anew at another width: the entries in sight take
        // their new heights before the next paint instead of overlapping for
        // a moment.
        const auto* resize = static_cast<QResizeEvent*>(event);
        // Only a change of width rewraps titles; a change of height alone leaves the measured
        // entries valid.
        if (resize->size().width() != resize->oldSize().width()) delegate_->width_changed();
    } else if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            run_guarded(this, [&] { edit_clicked(); });
            // Consumed, so the list's own key handling never sees Return or Enter.
            return true;
        }
        if (key == Qt::Key_Delete) {
            run_guarded(this, [&] { delete_clicked(); });
            return true;
        }
    }
    // Every other event goes on to the base class.
    return Page::eventFilter(watched, event);
}

const AppointmentRecord* TerminePage::current_row() const {
    // Without a current index the row is -1; callers treat a null result as nothing chosen.
    return model_->row_at(list_->currentIndex().row());
}

void TerminePage::update_buttons() {
    const bool has_current = current_row() != nullptr;
    edit_->setEnabled(has_current);
    delete_->setEnabled(has_current);
}

void TerminePage::new_clicked() {
    AppointmentDialog dialog(this, std::nullopt);
    qint64 added = 0;
    // The dialog calls this to store; if it never does, added stays 0 and nothing gets selected.
    dialog.set_store([this, &added](const AppointmentInput& in) {
        added = AppointmentStore(db_).add_appointment(in.starts_at, in.ends_at, in.title, in.notes);
    });
    // Both an accepted dialog and a result are needed before the page reads again.
    if (modal::exec_dialog(dialog) != QDialog::Accepted || !dialog.result()) return;
    refresh();
    if (added > 0) select_appointment(added);  // she sees what she made
}

void TerminePage::edit_clicked() {
    const AppointmentRecord* row = current_row();
    if (!row) return;
    // The row points into the model's rows, which a refresh may replace, so its values and id are
    // copied before the dialog runs.
    Appointment appt;
    appt.id = row->id;
    appt.title = row->title;
    appt.notes = row->notes;
    appt.starts_at = row->starts_at;
    // A missing end time reaches the dialog as an empty string.
    appt.ends_at = row->ends_at.value_or(QString());
    AppointmentDialog dialog(this, appt);
    const qint64 id = appt.id;
    dialog.set_store([this, id](const AppointmentInput& in) {
        AppointmentStore(db_).update_appointment(id, in.starts_at, in.ends_at, in.title, in.notes);
    });
    if (modal::exec_dialog(dialog) != QDialog::Accepted || !dialog.result()) return;
    refresh();
    select_appointment(id);  // she sees what she changed
}

void TerminePage::delete_clicked() {
    const AppointmentRecord* row = current_row();
    // A row whose id is 0 is left alone.
    if (!row || row->id == 0) return;
    const qint64 id = row->id;
    if (modal::question(this, QStringLiteral("Löschen"), QStringLiteral("Termin wirklich löschen?")) !=
        QMessageBox::Yes) {
        return;
    }
    AppointmentStore(db_).delete_appointment(id);
    // The refresh makes the next upcoming appointment current, since the deleted one is gone.
    refresh();
}

void TerminePage::import_clicked() {
    const QString path = modal::open_file_name(
        this, QStringLiteral("Termine importieren"), QDir::homePath(),
        QStringLiteral("Kalenderdateien (*.ics *.ical *.ifb);;Alle Dateien (*)"));
    if (path.isEmpty()) return;
    const QString file_name = QFileInfo(path).fileName();
    AppointmentImport import;
    // A file that cannot be read stores nothing; the message names the file and gives the error
    // text.
    try {
        import = read_appointments_file(db_, path);
    } catch (const std::exception& e) {
        modal::critical(this, QStringLiteral("Fehler"),
                        QStringLiteral("Aus %1 wurde nichts übernommen.\n\n%2")
                            .arg(quoted(file_name), QString::fromUtf8(e.what())));
        return;
    }
    // The file was read but holds no appointments: its notes are shown and nothing is stored.
    if (import.file.rows.empty()) {
        QStringList lines{QStringLiteral("%1 enthält keine Termine.").arg(quoted(file_name))};
        lines << appointment_file_notes(import.file);
        modal::information(this, QStringLiteral("Import"), lines.join(QLatin1Char('\n')));
        return;
    }
    // The teacher sees every date and what becomes of it before anything
    // is stored; storing is one transaction.
    AppointmentImportCounts done;
    AppointmentImportDialog dialog(this, file_name, import,
                                   [&] { done = store_appointment_import(db_, import); });
    // Cancelling stores nothing and leaves the list as it was.
    if (modal::exec_dialog(dialog) != QDialog::Accepted) return;
    refresh();
    QStringList lines = appointment_import_result_lines(done);
    lines << appointment_file_notes(import.file);
    modal::information(this, QStringLiteral("Import"), lines.join(QLatin1Char('\n')));
}

void TerminePage::export_clicked() {
    // Reads the whole list only to check that there is something to export.
    if (AppointmentStore(db_).list_appointments().empty()) {
        modal::information(this, QStringLiteral("Export"),
                           QStringLiteral("Es gibt noch keine Termine zum Exportieren."));
        return;
    }
    QString path = modal::save_file_name(this, QStringLiteral("Termine exportieren"),
                                         QDir::home().filePath(QStringLiteral("Termine.ics")),
                                         QStringLiteral("Kalenderdateien (*.ics)"));
    if (path.isEmpty()) return;
    // A name without a suffix gets ".ics": "Termine" becomes "Termine.ics", while "plan.txt" stays
    // as it is.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".ics");
    const AppointmentCalendar written = export_appointments_file(db_, path);
    QString text = count_text(written.written, "1 Termin wurde in %2 gespeichert.",
                              "%1 Termine wurden in %2 gespeichert.")
                       .arg(quoted(QFileInfo(path).fileName()));
    // The line about skipped appointments is added only when at least one was skipped.
    if (written.skipped > 0) {
        text += QLatin1Char('\n') +
                count_text(written.skipped,
                           "1 Termin mit unlesbarer Zeit wurde nicht exportiert.",
                           "%1 Termine mit unlesbarer Zeit wurden nicht exportiert.");
    }
    modal::information(this, QStringLiteral("Export"), text);
}
