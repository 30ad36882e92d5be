/*
 * Lets the user pick a Land and a school year, then mark days school-free in the timetable store
 * or list the ones already marked. Choosing a Land writes it straight to the store, and refresh
 * reads it back with the combo's signals blocked, so showing the stored value never writes it
 * again. Entering public holidays and importing a calendar file follow the same path: collect
 * weekday dates, annotate each with the reason it already has (with_state), and open a preview
 * dialog whose callback stores them (to_store). The number stored is reported only once the dialog
 * is accepted. Listing reads the marked days between the start and end of the chosen school year,
 * and the list dialog can remove some of them.
 */
#include "ui/pages/school_free_card.h"
#include "core/store_timetable.h"

#include "core/holidays.h"
#include "ui/guard.h"
#include "ui/widgets/flow_layout.h"
#include "ui/modal.h"
#include "ui/dialogs/school_free_list_dialog.h"
#include "ui/dialogs/school_free_preview_dialog.h"
#include "ui/widgets/wheel_guard.h"
#include "ui/widgets/wrap_label.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// Used both as the card's heading and as the title of every information box the card opens.
const QString TITLE = QStringLiteral("Schulfreie Tage");

// Wraps a text in German quotation marks; used for file names inside messages.
QString quoted(const QString& s) { return QStringLiteral("„") + s + QStringLiteral("“"); }

// Singular only for exactly 1, so days_text(0) gives "0 Tage" and days_text(3) gives "3 Tage".
QString days_text(int n) {
    return n == 1 ? QStringLiteral("1 Tag") : QStringLiteral("%1 Tage").arg(n);
}

// The three command buttons share the ghost role and a pointing cursor; the object name lets each
// be found by name.
QPushButton* command_button(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("role", "ghost");
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Each day with the reason it already has, if it is school-free already.
std::vector<SchoolFreePreviewDialog::Day> with_state(Database& db,
                                                     const std::vector<Holiday>& days) {
    // A TimetableStore is built for each day over the same database. A day that is already free
    // keeps its stored reason so the preview can show it; other days get nullopt. The order of the
    // input is kept.
    std::vector<SchoolFreePreviewDialog::Day> out;
    for (const Holiday& h : days) {
        const auto [is_free, reason] = TimetableStore(db).is_school_free(iso_date(h.date));
        out.push_back({h.date, h.name, is_free ? std::optional<QString>(reason) : std::nullopt});
    }
    return out;
}

// Converts each holiday into the store's form, ISO date text plus name, in the same order as
// given.
std::vector<SchoolFreeDay> to_store(const std::vector<Holiday>& days) {
    std::vector<SchoolFreeDay> out;
    for (const Holiday& h : days) out.push_back({iso_date(h.date), h.name});
    return out;
}

}  // namespace

// Builds the title, a form with the two choices, the command buttons and a note, then connects the
// signals. The stored Land is not read here; refresh shows it.
SchoolFreeCard::SchoolFreeCard(Database& db, QWidget* parent) : Card(parent, 12), db_(db) {
    setObjectName(QStringLiteral("school_free_card"));
    // A vertical Maximum policy keeps the card at its hint height, so it never grows taller than
    // its content.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* title = new QLabel(TITLE, this);
    title->setProperty("role", "sectiontitle");
    body()->addWidget(title);

    auto* form = new QFormLayout();
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    land_ = new QComboBox(this);
    land_->setObjectName(QStringLiteral("bundesland"));
    // The placeholder is index 0 and carries an empty code; land_chosen and enter_holidays both
    // treat an empty code as no Land chosen.
    land_->addItem(QStringLiteral("Bitte wählen"), QString());
    for (const Bundesland& b : bundeslaender()) land_->addItem(b.name, b.code);
    land_->setMinimumWidth(240);
    take_wheel_only_with_focus(land_);
    form->addRow(QStringLiteral("Bundesland"), land_);

    year_ = new QComboBox(this);
    year_->setObjectName(QStringLiteral("school_year"));
    const int current = school_year_of(QDate::currentDate());
    // For a current school year y the list runs from y-2 through y+3, six items, each holding its
    // year number as item data.
    for (int y = current - 2; y <= current + 3; ++y) year_->addItem(school_year_label(y), y);
    // The current year is always among the items just added, so findData finds it.
    year_->setCurrentIndex(year_->findData(current));
    year_->setMinimumWidth(240);
    take_wheel_only_with_focus(year_);
    form->addRow(QStringLiteral("Schuljahr"), year_);
    // Choices on the left, the commands beside them: the card stays low
    // enough to be seen without scrolling at the window's smallest size.
    auto* row = new QHBoxLayout();
    row->setSpacing(14);
    row->addLayout(form);
    // The flow layout has no parent at first; it belongs to row once it is added below.
    auto* commands = new FlowLayout(nullptr, 0, 8);
    auto* holidays = command_button(QStringLiteral("Feiertage eintragen…"), "enter_holidays", this);
    holidays->setToolTip(QStringLiteral("Die gesetzlichen Feiertage des Bundeslands im Schuljahr"));
    auto* import = command_button(QStringLiteral("Ferien importieren…"), "import_holidays", this);
    import->setToolTip(QStringLiteral("Ferien aus einer Kalenderdatei (.ics) übernehmen"));
    auto* show = command_button(QStringLiteral("Schulfreie Tage anzeigen…"), "show_school_free", this);
    commands->addWidget(holidays);
    commands->addWidget(import);
    commands->addWidget(show);
    // Stretch factor 1 gives the commands all the width the form does not need, so they can wrap.
    row->addLayout(commands, 1);
    body()->addLayout(row);

    auto* note = new WrapLabel(
        QStringLiteral("Eingetragene Tage sind im Stundenplan gesperrt. Schon schulfreie Tage "
                       "behalten ihren Grund."),
        this);
    note->setProperty("role", "muted");
    body()->addWidget(note);

    // This also fires for a change made in code; refresh blocks the signal so showing the stored
    // Land does not store it again.
    connect(land_, &QComboBox::currentIndexChanged, this, [this](int index) {
        run_guarded(this, [&] { land_chosen(index); });
    });
    connect(holidays, &QPushButton::clicked, this,
            [this] { run_guarded(this, [&] { enter_holidays(); }); });
    connect(import, &QPushButton::clicked, this,
            [this] { run_guarded(this, [&] { import_holidays(); }); });
    connect(show, &QPushButton::clicked, this, [this] { run_guarded(this, [&] { show_days(); }); });
}

void SchoolFreeCard::refresh() {
    // A stored code that matches no Land gives -1. The index > 0 test sends that, and the
    // placeholder itself, to index 0.
    const int index = land_->findData(TimetableStore(db_).get_bundesland());
    const QSignalBlocker block(land_);
    land_->setCurrentIndex(index > 0 ? index : 0);
}

// The item data is the school year number added in the constructor.
int SchoolFreeCard::school_year() const { return year_->currentData().toInt(); }

void SchoolFreeCard::land_chosen(int index) {
    const QString code = land_->itemData(index).toString();
    // Picking the placeholder stores nothing, so the Land stored earlier stays.
    if (code.isEmpty()) return;
    try {
        TimetableStore(db_).set_bundesland(code);
    } catch (...) {
        // Show what is stored, not a choice that was not kept.
        run_silently([&] { refresh(); });
        // The combo is reset to the stored value before the same exception is passed on to the
        // caller.
        throw;
    }
}

void SchoolFreeCard::enter_holidays() {
    const QString land = land_->currentData().toString();
    if (land.isEmpty()) {
        modal::information(this, TITLE, QStringLiteral("Bitte wähle zuerst das Bundesland."));
        return;
    }
    const int year = school_year();
    // The holidays come in three groups: weekdays, which are entered; weekends, which are only
    // mentioned; and partial ones, which are only mentioned with where they apply.
    const SchoolYearHolidays holidays = holidays_for_school_year(land, year);
    const QString land_name = bundesland_name(land);

    QStringList notes;
    for (const PartialHoliday& p : holidays.partial) {
        notes << QStringLiteral("Nicht eingetragen: %1 (%2) gilt %3.")
                     .arg(p.name, holiday_date_text(p.date), p.where);
    }
    if (!holidays.weekends.empty()) {
        QStringList names;
        for (const Holiday& h : holidays.weekends) {
            names << QStringLiteral("%1 (%2)").arg(h.name, holiday_date_text(h.date));
        }
        notes << QStringLiteral("Am Wochenende: %1.").arg(names.join(QStringLiteral(", ")));
    }

    // Written only by the dialog's store callback, so it stays 0 when that callback never runs.
    int added = 0;
    SchoolFreePreviewDialog dialog(
        this, QStringLiteral("Feiertage eintragen"),
        QStringLiteral("Gesetzliche Feiertage in %1 im Schuljahr %2, die auf einen Wochentag "
                       "fallen:")
            .arg(land_name, school_year_label(year)),
        with_state(db_, holidays.weekdays), notes,
        [&] { added = TimetableStore(db_).mark_school_free_days(to_store(holidays.weekdays)); });
    // On cancel nothing is reported; otherwise the message shows the count the store returned.
    if (modal::exec_dialog(dialog) != QDialog::Accepted) return;
    modal::information(this, TITLE,
                       QStringLiteral("%1 als schulfrei eingetragen.").arg(days_text(added)));
}

void SchoolFreeCard::import_holidays() {
    const QString path = modal::open_file_name(
        this, QStringLiteral("Ferien importieren"), QDir::homePath(),
        QStringLiteral("Kalenderdateien (*.ics *.ical);;Alle Dateien (*)"));
    // An empty path means the file choice was cancelled.
    if (path.isEmpty()) return;
    const QString file_name = QFileInfo(path).fileName();
    SchoolHolidayImport read;
    try {
        // A file that cannot be read stores nothing; the exception text is shown under the file
        // name.
        read = read_school_holidays_file(path);
    } catch (const std::exception& e) {
        modal::critical(this, QStringLiteral("Fehler"),
                        QStringLiteral("Aus %1 wurde nichts übernommen.\n\n%2")
                            .arg(quoted(file_name), QString::fromUtf8(e.what())));
        return;
    }
    // This check also keeps front() and back() below from being called on an empty list.
    if (read.weekdays.empty()) {
        modal::information(this, TITLE,
                           QStringLiteral("%1 enthält keine ganztägigen Einträge an Wochentagen.")
                               .arg(quoted(file_name)));
        return;
    }

    QStringList notes;
    if (read.timed_skipped > 0) {
        notes << (read.timed_skipped == 1
                      ? QStringLiteral("1 Eintrag mit Uhrzeit ist kein Ferientag und wird übergangen.")
                      : QStringLiteral("%1 Einträge mit Uhrzeit sind keine Ferientage und werden "
                                       "übergangen.")
                            .arg(read.timed_skipped));
    }
    // series_until is printed as day.month.year, the form used in the note.
    if (read.series > 0) {
        notes << QStringLiteral("Wiederkehrende Einträge sind mit ihren Terminen bis zum %1 "
                                "übernommen.")
                     .arg(read.series_until.toString(QStringLiteral("dd.MM.yyyy")));
    }
    if (read.other_left_out > 0) {
        notes << (read.other_left_out == 1
                      ? QStringLiteral("1 Eintrag, der kein Termin ist (etwa eine Aufgabe), wird "
                                       "übergangen.")
                      : QStringLiteral("%1 Einträge, die keine Termine sind (etwa Aufgaben), werden "
                                       "übergangen.")
                            .arg(read.other_left_out));
    }

    int added = 0;
    SchoolFreePreviewDialog dialog(
        this, QStringLiteral("Ferien importieren"),
        QStringLiteral("Ferientage aus %1 vom %2 bis %3, nur Wochentage:")
            .arg(quoted(file_name), holiday_date_text(read.weekdays.front().date),
                 holiday_date_text(read.weekdays.back().date)),
        with_state(db_, read.weekdays), notes,
        [&] { added = TimetableStore(db_).mark_school_free_days(to_store(read.weekdays)); });
    if (modal::exec_dialog(dialog) != QDialog::Accepted) return;
    modal::information(this, TITLE,
                       QStringLiteral("%1 als schulfrei eingetragen.").arg(days_text(added)));
}

void SchoolFreeCard::show_days() {
    const int year = school_year();
    // Both bounds are ISO texts captured by value, so the list callback needs nothing from this
    // call's stack.
    const QString from = iso_date(school_year_start(year));
    const QString to = iso_date(school_year_end(year));
    SchoolFreeListDialog dialog(
        this, QStringLiteral("Schulfreie Tage %1").arg(school_year_label(year)),
        [this, from, to] { return TimetableStore(db_).list_school_free_days(from, to); },
        [this](const QStringList& dates) { TimetableStore(db_).remove_school_free_days(dates); });
    modal::exec_dialog(dialog);
}
