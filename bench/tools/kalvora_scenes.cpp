// kalvora_scenes <out-dir>: pictures of the places where long names, long
// notes and odd values meet the layout (the appointments page and its
// import preview, the day page with its calendar, the search popup, the
// editors of a lesson plan and of a sequence entry), on
// small stores of their own, painted offscreen with the real theme. Meant
// for looking at a change of the looks; nothing here is checked.
#include "core/appointment_ics.h"
#include "core/store_appointments.h"
#include "core/store_plans.h"
#include "core/store_timetable.h"
#include "ui/main_window.h"
#include "ui/pages/day_page.h"
#include "ui/pages/termine_page.h"
#include "ui/theme.h"
#include "ui/dialogs/appointment_import_dialog.h"
#include "ui/dialogs/lesson_plan_dialog.h"
#include "ui/dialogs/sequence_entry_dialog.h"
#include "ui/modal.h"
#include "ui/widgets/search_box.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWindow>
#include <cstdio>

namespace {

// Set once in main from the only argument, before any scene runs; every picture is written below
// it.
QString out_dir;
// Set by save when a picture cannot be written; the scenes still go on, and main then returns 1.
bool failed = false;

// Runs the event loop for about ms milliseconds, in slices of at most 20 ms each, so that posted
// events, layouts and short timers have run before a widget is grabbed.
void settle(int ms = 200) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Renders the widget with grab and writes it to out_dir; the format follows from the .png ending
// of each name passed in.
void save(QWidget* w, const QString& name) {
    const QString file = QDir(out_dir).filePath(name);
    if (!w->grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        failed = true;
    }
}

// Each scene has its own QTemporaryDir and store; objects are destroyed in reverse order, so the
// window goes before the database and the folder.
void appointments() {
    QTemporaryDir dir;
    Database db(dir.filePath("kalvora.sqlite3"));
    AppointmentStore store(db);
    store.add_appointment("2026-03-02T15:00", "2026-03-02T17:30", "Elternabend 7b",
                          "Raum 4, bitte Mappe mitbringen");
    // The id of the appointment with the long title is kept so that the page can open with it
    // selected.
    const qint64 picked = store.add_appointment(
        "2026-03-05T08:00", {},
        "Fachkonferenz Naturwissenschaften mit Vorstellung der neuen Lehrpläne und Absprache der "
        "Klassenarbeiten",
        {});
    // A 300-character title and 130-character notes without a single space, so nothing can wrap at
    // a word break.
    store.add_appointment("2026-03-06T10:00", {}, QString(300, 'W'), QString(130, 'n'));
    store.add_appointment("2026-03-09T08:00", "2026-03-11T12:00", "Klassenfahrt <b>Harz</b>",
                          "Abfahrt am Busbahnhof\nRückkehr gegen Mittag");
    // A start that is not a date and a title of blanks, to show how the page lays out values it
    // cannot read.
    store.add_appointment("kaputt", {}, "   ", {});
    store.add_appointment("2026-03-12T14:00", "2026-03-12T15:00", "Zeugniskonferenz", {});
    MainWindow window(db);
    window.set_close_hook([] {});
    // The same window is pictured at two sizes; the width names the file, so termine_1280.png and
    // termine_1150.png.
    for (const QSize size : {QSize(1280, 820), QSize(1150, 730)}) {
        window.resize(size);
        window.show();
        window.set_page("termine");
        // The static_cast relies on page("termine") being a TerminePage.
        static_cast<TerminePage*>(window.page("termine"))->select_appointment(picked);
        settle();
        save(&window, QStringLiteral("termine_%1.png").arg(size.width()));
    }
    // The import preview of a file with a series, a class trip and a long title.
    QFile ics(dir.filePath("import.ics"));
    // If the file cannot be created the import scene is skipped without setting failed.
    if (!ics.open(QIODevice::WriteOnly)) return;
    // A weekly series of six, an all-day trip over several days and a VTODO, so that the preview
    // shows a series, a long title and an entry that is not an event.
    ics.write(
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
        "BEGIN:VEVENT\r\nUID:a\r\nDTSTART;TZID=Europe/Berlin:20270104T143000\r\n"
        "DTEND;TZID=Europe/Berlin:20270104T160000\r\nRRULE:FREQ=WEEKLY;COUNT=6\r\n"
        "SUMMARY:AG Schach\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:b\r\nDTSTART;VALUE=DATE:20270301\r\nDTEND;VALUE=DATE:20270306\r\n"
        "SUMMARY:Klassenfahrt 9a nach W\xC3\xBCrzburg mit Besuch der Residenz und des "
        "Mainfr\xC3\xA4nkischen Museums\r\nLOCATION:Jugendherberge\r\nEND:VEVENT\r\n"
        "BEGIN:VTODO\r\nUID:t\r\nSUMMARY:Zeugnisse\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    ics.close();
    // A fixed date is passed instead of today's, so the picture does not change with the day it is
    // taken.
    const AppointmentImport import = read_appointments_file(db, ics.fileName(), QDate(2026, 12, 1));
    // The callback does nothing, so nothing in the preview is carried out.
    AppointmentImportDialog dialog(&window, "import.ics", import, [] {});
    dialog.show();
    settle();
    save(&dialog, QStringLiteral("termine_import.png"));
}

void day_page() {
    QTemporaryDir dir;
    Database db(dir.filePath("kalvora.sqlite3"));
    TimetableStore timetable(db);
    PlanStore plans(db);
    const qint64 de = timetable.add_subject("Deutsch", "#214a72", "#2f6aa3", "#ffffff");
    const qint64 ma = timetable.add_subject("Mathematik", "#1f5a3a", "#2f8a5a", "#ffffff");
    const qint64 ku = timetable.add_subject("Kunst", "#4a2172", "#6a2fa3", "#ffffff");
    const qint64 c3a = timetable.add_class("3a");
    // The day page gets a few subjects, a split cell, a cell without a class and plans with short,
    // long and unbroken titles.
    timetable.set_hours_for_day(1, 5);
    timetable.set_timetable_cell(1, 1, de, c3a);
    timetable.set_timetable_cell(1, 2, ma, c3a);
    timetable.set_timetable_cell(1, 3, de, c3a);
    timetable.set_timetable_split(1, 3, ku);
    timetable.set_timetable_cell(1, 5, ma);
    // The title's length decides whether the cards wrap in the narrow picture below.
    plans.write_plan({2026, 7, 1, 1}, {.title = "Gedichte vortragen – Frühling"});
    plans.write_plan(
        {2026, 7, 1, 2},
        {.title = "Brüche erweitern und kürzen mit Pizzamodell, danach Stationenlernen "
                  "in Vierergruppen und gemeinsame Auswertung an der Tafel"});
    // This school-free date is the one picked at the end, for day_page_free.png.
    timetable.set_school_free("2026-02-12", true, "Pädagogischer Tag");
    plans.write_plan({2026, 7, 3, 1}, {.title = "Lesetagebuch"});
    plans.write_plan({2026, 7, 1, 3},
                     {.title = QStringLiteral("https://") + QString(312, QLatin1Char('x'))});

    // The page's today comes from this callback, fixed to 2026-02-10, so the pictures do not
    // depend on the clock.
    DayPage page(db, [] { return QDate(2026, 2, 10); });
    page.refresh();
    // The page is shown on its own, so its background is set here; a QWidget subclass paints a
    // style-sheet background only with WA_StyledBackground.
    page.setStyleSheet("DayPage { background: #151a22; }");
    page.setAttribute(Qt::WA_StyledBackground, true);
    page.resize(1100, 640);
    page.show();
    settle();
    save(&page, QStringLiteral("day_page.png"));
    page.resize(520, 640);  // long titles wrap and their cards grow
    settle();
    save(&page, QStringLiteral("day_page_narrow.png"));
    page.resize(1100, 640);
    // The calendar popup of the date field.
    if (auto* field = page.findChild<QDateEdit*>("DayDateEdit")) {
        // A point 10 px from the right edge at half height, where the field's calendar button
        // sits; a press and then a release are sent straight to the field as one click.
        const QPointF at(field->width() - 10, field->height() / 2);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, field->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(field, &event);
        }
        settle();
        // The calendar widget's top-level window is the popup itself; it is hidden afterwards so
        // that it does not lie over the next picture.
        QWidget* popup = field->calendarWidget()->window();
        save(popup, QStringLiteral("day_page_calendar.png"));
        popup->hide();
    }
    // Moves the page to the school-free day set above.
    page.pick_date(QDate(2026, 2, 12));
    settle();
    save(&page, QStringLiteral("day_page_free.png"));
}

// Long subject and class names in one cell, and eight plans over weeks 1 to 8 with the search word
// in their title, notes and material.
void search_popup() {
    QTemporaryDir dir;
    Database db(dir.filePath("kalvora.sqlite3"));
    TimetableStore timetable(db);
    const qint64 s = timetable.add_subject(
        "Naturwissenschaftliches Arbeiten und Experimentieren im Schullabor mit "
        "Sicherheitsunterweisung",
        "#214a72", "#2f6aa3", "#e8f1fb");
    const qint64 c = timetable.add_class(
        "Leistungskurs Biologie Jahrgangsstufe zwölf mit Schwerpunkt Ökologie und Evolution");
    timetable.set_timetable_cell(4, 6, s, c);
    // A new PlanStore for each plan; each one works on the same db.
    for (int w = 1; w <= 8; ++w) {
        PlanStore(db).write_plan(
            {2026, w, 4, 6},
            {.title = QStringLiteral("Pizzabrot backen – Hefe als Lebewesen, Versuch %1").arg(w),
             .notes = "Zuerst wiederholen wir die Zellatmung, dann beobachten wir die Gärung im "
                      "Kolben; die Pizza-Teige stehen 30 Minuten bei 35 °C im Wasserbad.",
             .material = "https://" + QString(300, 'x') + " Pizza"});
    }
    MainWindow window(db);
    window.set_close_hook([] {});
    window.resize(1150, 730);
    window.show();
    SearchBox* box = window.search_box();
    box->setFocus();
    box->setText(QStringLiteral("pizza"));
    box->search_now();
    settle();
    save(&window, QStringLiteral("search_popup.png"));
    // Two Down key presses are sent to the box itself, not to the popup, before the second
    // picture.
    for (int i = 0; i < 2; ++i) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(box, &down);
    }
    settle();
    save(&window, QStringLiteral("search_popup_selected.png"));
}

// Answers every file picker with one file, while it lives.
class FilePick : public modal::Backend {
public:
    // Installs itself as the modal backend for as long as it lives; the destructor sets nullptr
    // and does not bring back an earlier backend, so only one should live at a time.
    explicit FilePick(QString path) : path_(std::move(path)) { modal::set_backend(this); }
    ~FilePick() override { modal::set_backend(nullptr); }
    modal::Button message(QWidget*, modal::Kind, const QString&, const QString&, modal::Buttons,
                          modal::Button) override {
        // Every question is answered No, and save pickers, folder pickers, colours, dialogs and
        // menus return empty, 0 or null.
        return QMessageBox::No;
    }
    void nonmodal_information(QWidget*, const QString&, const QString&) override {}
    QString open_file_name(QWidget*, const QString&, const QString&, const QString&) override {
        return path_;
    }
    QStringList open_file_names(QWidget*, const QString&, const QString&,
                                const QString&) override {
        return {path_};
    }
    QString save_file_name(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }
    QString existing_directory(QWidget*, const QString&, const QString&) override { return {}; }
    QColor color(QWidget*, const QColor&, const QString&) override { return {}; }
    int dialog(QDialog&) override { return 0; }
    QAction* menu(QMenu&, const QPoint&) override { return nullptr; }

private:
    QString path_;
};

// Both editors empty and filled with long texts and files, one of them chosen
// in the dialog and selected.
void lesson_editors() {
    QTemporaryDir dir;
    // An empty file under a long name, so that the file list gets a long entry that really exists
    // on disk.
    QFile chosen(dir.filePath(QStringLiteral("Arbeitsblatt Bruchrechnen mit Pizzamodell.pdf")));
    if (!chosen.open(QIODevice::WriteOnly)) return;
    chosen.close();
    const QString long_title = QStringLiteral(
        "Brüche erweitern und kürzen mit Pizzamodell, danach Stationenlernen in Vierergruppen");
    const QString notes = QStringLiteral(
        "Einstieg: Pizza in Achtel teilen\nErarbeitung an Stationen\n\tStation 1: Kürzen\n"
        "Sicherung an der Tafel");
    // Clicks the dialog's add button while a FilePick lives, so its file picker gets the chosen
    // file, then selects the last row of the list; a widget that is not found skips its step
    // silently.
    const auto pick = [&](QDialog& dialog, const char* list, const char* add) {
        if (auto* button = dialog.findChild<QPushButton*>(QString::fromLatin1(add))) {
            FilePick answer(chosen.fileName());
            button->click();
        }
        if (auto* files = dialog.findChild<QListWidget*>(QString::fromLatin1(list))) {
            files->setCurrentRow(files->count() - 1);
        }
    };

    // std::nullopt gives the editor with no stored plan.
    LessonPlanDialog empty_plan(2, 3, QStringLiteral("Mathematik"), std::nullopt);
    empty_plan.set_date_and_class(QDate(2026, 3, 4), QStringLiteral("5a"));
    empty_plan.show();
    settle();
    save(&empty_plan, QStringLiteral("plan_dialog_empty.png"));

    // Two attachments, the second with a name of 120 characters, next to long texts and an
    // unbroken material link.
    StoredPlan plan{7,
                    {.texts = {.title = long_title,
                               .notes = notes,
                               .material = "https://" + QString(200, QLatin1Char('x')),
                               .homework = QStringLiteral("S. 12 Nr. 3")}},
                    {{1, 7, "aa.pdf", "Blatt.pdf", {}}, {2, 7, "bb.png", QString(120, 'F'), {}}}};
    LessonPlanDialog filled_plan(2, 3, QStringLiteral("Mathematik"), plan);
    filled_plan.set_date_and_class(QDate(2026, 3, 4), QStringLiteral("5a"));
    pick(filled_plan, "plan_files", "plan_add_file");
    filled_plan.show();
    settle();
    save(&filled_plan, QStringLiteral("plan_dialog_filled.png"));

    SequenceEntryDialog empty_entry(QStringLiteral("Sequenz-Stunde bearbeiten"));
    empty_entry.show();
    settle();
    save(&empty_entry, QStringLiteral("entry_dialog_empty.png"));

    ExistingEntry entry;
    entry.texts = {.title = long_title,
                   .notes = notes,
                   .material = QStringLiteral("Pizzakarton\nFolie 3"),
                   .homework = QStringLiteral("S. 12 Nr. 3")};
    // The second attachment's name is 120 F's plus ".png".
    entry.attachments = {{1, 4, "Blatt.pdf", "Blatt.pdf", {}, "Blatt.pdf"},
                         {2, 4, QString(120, 'F') + ".png", {}, {}, {}}};
    SequenceEntryDialog filled_entry(QStringLiteral("Sequenz-Stunde bearbeiten"), entry);
    pick(filled_entry, "entry_files", "entry_add_file");
    filled_entry.show();
    settle();
    save(&filled_entry, QStringLiteral("entry_dialog_filled.png"));
}

}  // namespace

// The environment is set before QApplication is built, because the platform plugin is chosen when
// it is constructed.
int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The windows would look at the data folder (its backups): a private
    // one keeps the teacher's own out of reach.
    QTemporaryDir home;
    // HOME and the config folder point into a temporary folder that lives until main returns, so
    // it covers every scene.
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral(".config")).toLocal8Bit());
    // Removed so that a variable set in the shell cannot lead the windows to another data folder.
    qunsetenv("KALVORA_DATA_DIR");
    QApplication app(argc, argv);
    // arguments() counts the program name, so a size of 2 means exactly one out-dir.
    if (app.arguments().size() != 2) {
        std::fprintf(stderr, "usage: kalvora_scenes <out-dir>\n");
        return 2;
    }
    out_dir = app.arguments()[1];
    QDir().mkpath(out_dir);
    load_theme(app);
    appointments();
    day_page();
    search_popup();
    lesson_editors();
    // The scenes run one after another, each on its own store; 1 means at least one picture could
    // not be written.
    return failed ? 1 : 0;
}
