// The pages as the teacher meets them: a real main window, offscreen at
// 1280 × 820, on ten school years of data. Each figure runs up to the painted
// frame: the step itself, the layouts and deletions it posted, and a paint
// of the whole window.
//   BM_PageSwitch/<page>  from another page to <page>
//   BM_WeekStep/<page>    "KW →" (and back, alternately) while <page> is shown
//   BM_FirstVisit/<page>  <page> shown for the first time in a new window
//   BM_FirstVisitSchoolYears/<page>  the same on ten school years as
//                         kalvora_datagen writes them; "termine6000" with
//                         600 appointments a year
// Goals: a switch within one frame (16 ms), a week step within half of one,
// a first visit within 50 ms.

#include "data_generator.h"

#include "core/calendar.h"
#include "core/store_search.h"
#include "ui/main_window.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <ctime>
#include <map>
#include <memory>

namespace {

const char* const PAGE_KEYS[] = {"dashboard", "day",      "timetable", "plan",
                                 "sequences", "termine", "backups",   "setup"};

// Ten school years of forty weeks, about as much as a teacher gathers: 12,000
// plans, 4,000 plan files, 1,500 appointments, holidays in every year.
DataSetSize ten_school_years() {
    DataSetSize size;
    size.classes = 8;
    size.subjects = 14;
    size.hours_per_day = 8;
    size.weeks = 400;
    size.plans_per_week = 30;
    size.attachment_every = 3;
    // The active week (today's) lies inside the planned years.
    size.last_week = shift_iso_week(current_iso_week(), 8);
    size.sequences = 40;
    size.entries_per_sequence = 12;
    size.appointments = 1500;
    size.school_free_days = 600;
    return size;
}

// What the event loop does before the next frame is on screen: pending
// polish, layouts and deletions, then the paint.
void frame(QWidget& window) {
    QApplication::sendPostedEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.repaint();
}

std::unique_ptr<MainWindow> shown_window(Database& db) {
    auto window = std::make_unique<MainWindow>(db);
    window->set_close_hook([] {});
    window->resize(1280, 820);
    window->show();
    // Painting needs the window on its (offscreen) screen.
    while (!window->windowHandle()->isExposed()) QApplication::processEvents();
    frame(*window);
    return window;
}

// The pages look as in the program: the theme styles them.
void ensure_themed_app() {
    ensure_bench_app();
    static bool themed = false;
    if (!themed) {
        load_theme(*qApp);
        themed = true;
    }
}

struct PagesBench {
    std::unique_ptr<Database> db;
    std::unique_ptr<MainWindow> window;

    PagesBench() {
        ensure_themed_app();
        const QString path = QDir(bench_home()).filePath(QStringLiteral("pages.sqlite3"));
        QFile::remove(path);
        db = std::make_unique<Database>(path);
        generate_data(*db, ten_school_years());
        window = shown_window(*db);
        // Every page once, so that no first-time build is counted below.
        for (const char* key : PAGE_KEYS) {
            window->set_page(QString::fromLatin1(key));
            frame();
        }
    }

    void frame() { ::frame(*window); }
};

// The time the process spent on the CPU: on a machine shared with builds the
// wall clock also counts the time other processes held the cores, while the
// window's work runs on this one thread without waiting for anything.
class CpuTimer {
public:
    void start() { start_ = now(); }
    double seconds() const { return now() - start_; }

private:
    static double now() {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    }
    double start_ = 0;
};

PagesBench& bench() {
    // Kept to the end of the process: a window destroyed by the exit
    // handlers, after the application object, crashes in Qt's teardown.
    static PagesBench* b = new PagesBench;
    return *b;
}

// The page shown before each switch: one that is cheap to leave and differs
// from the page measured.
QString other_page(const QString& key) {
    return key == QLatin1String("backups") ? QStringLiteral("plan") : QStringLiteral("backups");
}

void BM_PageSwitch(benchmark::State& state, const char* key) {
    PagesBench& b = bench();
    const QString target = QString::fromLatin1(key);
    const QString before = other_page(target);
    CpuTimer timer;
    for (auto _ : state) {
        b.window->set_page(before);
        b.frame();
        timer.start();
        b.window->set_page(target);
        b.frame();
        state.SetIterationTime(timer.seconds());
    }
}

void BM_WeekStep(benchmark::State& state, const char* key) {
    PagesBench& b = bench();
    b.window->set_page(QString::fromLatin1(key));
    b.frame();
    const IsoWeek start{b.window->active_week().year, b.window->active_week().week};
    int step = 1;
    CpuTimer timer;
    for (auto _ : state) {
        timer.start();
        b.window->shift_week(step);
        b.frame();
        state.SetIterationTime(timer.seconds());
        step = -step;  // stays within the planned weeks
    }
    b.window->set_active_week(start);
}

void BM_FirstVisit(benchmark::State& state, const char* key) {
    PagesBench& b = bench();
    const QString target = QString::fromLatin1(key);
    CpuTimer timer;
    for (auto _ : state) {
        const std::unique_ptr<MainWindow> window = shown_window(*b.db);
        timer.start();
        window->set_page(target);
        frame(*window);
        state.SetIterationTime(timer.seconds());
    }
}

// The data folder of ten school years (the database alone: no page reads
// the attachment files), opened once per run.
Database& school_years_store(int appointments_per_year) {
    static std::map<int, std::unique_ptr<Database>> stores;
    auto& db = stores[appointments_per_year];
    if (!db) {
        SchoolYearsSize size;
        size.years = 10;
        size.appointments_per_year = appointments_per_year;
        size.write_files = false;
        // Today's week holds plans, as in the days the teacher works in.
        size.today = QDate::currentDate();
        const SchoolYearsData d = write_school_years(
            QDir(bench_home()).filePath(QStringLiteral("pages_years_%1").arg(appointments_per_year)), size);
        db = std::make_unique<Database>(d.db_path);
        SearchStore(*db).ensure_search_index_built();
    }
    return *db;
}

void BM_FirstVisitSchoolYears(benchmark::State& state, const char* key, int appointments_per_year) {
    ensure_themed_app();
    Database& db = school_years_store(appointments_per_year);
    const QString target = QString::fromLatin1(key);
    CpuTimer timer;
    for (auto _ : state) {
        const std::unique_ptr<MainWindow> window = shown_window(db);
        timer.start();
        window->set_page(target);
        frame(*window);
        state.SetIterationTime(timer.seconds());
    }
}

const bool registered = [] {
    for (const char* key : PAGE_KEYS) {
        benchmark::RegisterBenchmark((std::string("BM_PageSwitch/") + key).c_str(), BM_PageSwitch, key)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const char* key : PAGE_KEYS) {
        benchmark::RegisterBenchmark((std::string("BM_WeekStep/") + key).c_str(), BM_WeekStep, key)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const char* key : PAGE_KEYS) {
        if (std::string(key) == "setup") continue;  // the start page, filled with the window
        benchmark::RegisterBenchmark((std::string("BM_FirstVisit/") + key).c_str(), BM_FirstVisit, key)
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    }
    for (const char* key : PAGE_KEYS) {
        if (std::string(key) == "setup") continue;
        benchmark::RegisterBenchmark((std::string("BM_FirstVisitSchoolYears/") + key).c_str(),
                                     BM_FirstVisitSchoolYears, key, 150)
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_FirstVisitSchoolYears/termine6000", BM_FirstVisitSchoolYears,
                                 "termine", 600)
        ->UseManualTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
