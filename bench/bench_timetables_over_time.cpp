// Weeks under timetables that change over time: ten school years with four
// timetables a year and a one-week change in every tenth week.
//   BM_WeekLessons            a week's lessons from a new calendar (what each
//                             page does on a week step)
//   BM_WeekStepOverTime/<page>  "KW →" (and back) up to the painted frame
//   BM_WeekStepOneTimetable/<page>  the same on the same years with one
//                             timetable and no one-week change, to compare
//   BM_CarryPreview           counting the plans a timetable in the middle
//                             of the years would carry along
// Goal: a week step within 8 ms.

#include "data_generator.h"

#include "core/timetable_carry.h"
#include "core/week_timetable.h"
#include "ui/main_window.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

namespace {

const char* const PAGE_KEYS[] = {"dashboard", "day", "timetable", "plan"};

DataSetSize years_over_time(bool over_time) {
    DataSetSize size;
    size.classes = 8;
    size.subjects = 14;
    size.hours_per_day = 8;
    size.weeks = 520;
    size.plans_per_week = 30;
    size.last_week = shift_iso_week(current_iso_week(), 8);
    size.sequences = 10;
    size.appointments = 500;
    size.school_free_days = 600;
    size.timetables_per_year = over_time ? 4 : 0;
    size.week_change_every = over_time ? 10 : 0;
    return size;
}

void frame(QWidget& window) {
    QApplication::sendPostedEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.repaint();
}

// The process's CPU time: the machine may be shared with builds.
double cpu_now() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct OverTimeBench {
    std::unique_ptr<Database> db;
    std::unique_ptr<MainWindow> window;
    GeneratedData data;

    explicit OverTimeBench(bool over_time) {
        ensure_bench_app();
        static bool themed = false;
        if (!themed) {
            load_theme(*qApp);
            themed = true;
        }
        const QString path = QDir(bench_home()).filePath(
            over_time ? QStringLiteral("over_time.sqlite3") : QStringLiteral("one_timetable.sqlite3"));
        QFile::remove(path);
        db = std::make_unique<Database>(path);
        data = generate_data(*db, years_over_time(over_time));
        window = std::make_unique<MainWindow>(*db);
        window->set_close_hook([] {});
        window->resize(1280, 820);
        window->show();
        while (!window->windowHandle()->isExposed()) QApplication::processEvents();
        for (const char* key : PAGE_KEYS) {
            window->set_page(QString::fromLatin1(key));
            frame(*window);
        }
    }
};

OverTimeBench& bench(bool over_time = true) {
    // Kept to the end of the process, like the window of the page benchmarks.
    static OverTimeBench* with = nullptr;
    static OverTimeBench* without = nullptr;
    OverTimeBench*& b = over_time ? with : without;
    if (!b) b = new OverTimeBench(over_time);
    return *b;
}

void BM_WeekLessons(benchmark::State& state) {
    OverTimeBench& b = bench();
    std::size_t i = 0;
    for (auto _ : state) {
        TimetableCalendar calendar(*b.db);
        benchmark::DoNotOptimize(calendar.week(b.data.weeks[i]));
        i = (i + 37) % b.data.weeks.size();
    }
    state.counters["timetables"] = b.data.timetables + 1;
    state.counters["week_changes"] = b.data.week_changes;
}

void BM_WeekStep(benchmark::State& state, const char* key, bool over_time) {
    OverTimeBench& b = bench(over_time);
    b.window->set_page(QString::fromLatin1(key));
    frame(*b.window);
    const IsoWeek start = b.window->active_week();
    int step = 1;
    for (auto _ : state) {
        const double begin = cpu_now();
        b.window->shift_week(step);
        frame(*b.window);
        state.SetIterationTime(cpu_now() - begin);
        step = -step;
    }
    b.window->set_active_week(start);
}

void BM_CarryPreview(benchmark::State& state) {
    OverTimeBench& b = bench();
    TimetableCalendar calendar(*b.db);
    const qint64 middle = calendar.timetables()[calendar.timetables().size() / 2].id;
    for (auto _ : state) benchmark::DoNotOptimize(preview_carry(*b.db, middle));
}

const bool registered = [] {
    benchmark::RegisterBenchmark("BM_WeekLessons", BM_WeekLessons)->Unit(benchmark::kMicrosecond);
    for (const char* key : PAGE_KEYS) {
        benchmark::RegisterBenchmark((std::string("BM_WeekStepOverTime/") + key).c_str(),
                                     BM_WeekStep, key, true)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (const char* key : PAGE_KEYS) {
        benchmark::RegisterBenchmark((std::string("BM_WeekStepOneTimetable/") + key).c_str(),
                                     BM_WeekStep, key, false)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_CarryPreview", BM_CarryPreview)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
