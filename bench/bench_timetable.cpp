// The timetable page: a full rebuild (refresh) and a week switch of a grid
// of 12 hours × 5 days, every cell filled, split lessons and a plan on every
// cell of the weeks that are switched between.

#include "data_generator.h"
#include "core/store_timetable.h"

#include "ui/pages/timetable_page.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

struct TimetableBench {
    std::unique_ptr<Database> db;
    std::unique_ptr<TimetablePage> page;
    GeneratedData data;

    TimetableBench() {
        ensure_bench_app();
        static bool themed = false;
        if (!themed) {
            load_theme(*qApp);
            themed = true;
        }
        const QString path = QDir(bench_home()).filePath(QStringLiteral("timetable.sqlite3"));
        QFile::remove(path);
        db = std::make_unique<Database>(path);
        DataSetSize size;
        size.hours_per_day = 12;
        size.split_every = 4;
        size.weeks = 4;
        size.school_free_days = 12;
        size.sequences = 0;
        size.appointments = 0;
        data = generate_data(*db, size);
        page = std::make_unique<TimetablePage>(*db);
        page->resize(1400, 1000);
        page->show();
        settle();
    }
    // Lets the shown page polish and lay out what changed, as the event
    // loop would before the next paint.
    void settle() {
        QApplication::processEvents();
        page->ensurePolished();
    }
};

TimetableBench& bench() {
    static TimetableBench b;
    return b;
}

// refresh() up to the painted page after a write elsewhere: the lists and
// every cell are read and drawn again (the grid itself stays).
void BM_TimetableRefresh(benchmark::State& state) {
    TimetableBench& b = bench();
    const CellRecord cell = TimetableStore(*b.db).get_timetable_cell_full(0, 1);
    for (auto _ : state) {
        state.PauseTiming();
        TimetableStore(*b.db).set_timetable_cell(0, 1, cell.subject_id, cell.class_id);
        state.ResumeTiming();
        b.page->refresh();
        b.settle();
    }
    state.counters["cells"] = 60;
}

// refresh() when nothing was written since the last one: a page visit.
void BM_TimetableRevisit(benchmark::State& state) {
    TimetableBench& b = bench();
    for (auto _ : state) {
        b.page->refresh();
        b.settle();
    }
}
BENCHMARK(BM_TimetableRevisit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimetableRefresh)->Unit(benchmark::kMillisecond);

// set_active_week() alone: the store reads and the restyling of the cells
// whose look changed (school-free days differ between the two weeks).
void BM_TimetableSetActiveWeek(benchmark::State& state) {
    TimetableBench& b = bench();
    const IsoWeek a = b.data.weeks.back();
    const IsoWeek c = b.data.weeks.front();
    bool flip = false;
    for (auto _ : state) {
        const IsoWeek w = flip ? a : c;
        flip = !flip;
        b.page->set_active_week(w);
    }
}
BENCHMARK(BM_TimetableSetActiveWeek)->Unit(benchmark::kMillisecond);

// The week switch up to the painted grid, as the teacher sees it.
void BM_TimetableSetActiveWeekPainted(benchmark::State& state) {
    TimetableBench& b = bench();
    const IsoWeek a = b.data.weeks.back();
    const IsoWeek c = b.data.weeks.front();
    bool flip = false;
    for (auto _ : state) {
        const IsoWeek w = flip ? a : c;
        flip = !flip;
        b.page->set_active_week(w);
        b.settle();
        benchmark::DoNotOptimize(b.page->grab());
    }
}
BENCHMARK(BM_TimetableSetActiveWeekPainted)->Unit(benchmark::kMillisecond);

}  // namespace
