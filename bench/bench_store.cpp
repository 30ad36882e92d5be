// The store: opening (with and without migrations) of a large file, and the
// reads the pages run most often.

#include "bench_util.h"
#include "../tests/store_access.h"
#include "core/store_appointments.h"
#include "core/store_plans.h"
#include "core/store_sequences.h"
#include "core/store_timetable.h"
#include "data_generator.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <random>

namespace {

constexpr int kPlans = 50000;


// The oldest-layout file with 50,000 plans, written once per run.
const QString& oldest_template() {
    static const QString path = [] {
        const QString p = bench_file(QStringLiteral("oldest_50k.sqlite3"));
        write_oldest_layout_file(p, kPlans);
        return p;
    }();
    return path;
}

// The same file after its first opening.
const QString& migrated_template() {
    static const QString path = [] {
        const QString p = bench_file(QStringLiteral("migrated_50k.sqlite3"));
        QFile::copy(oldest_template(), p);
        Database db(p);
        return p;
    }();
    return path;
}

void BM_OpenAndMigrateOldest50k(benchmark::State& state) {
    time_first_openings(state, oldest_template(), QStringLiteral("work.sqlite3"));
    state.counters["plans"] = kPlans;
}
BENCHMARK(BM_OpenAndMigrateOldest50k)->Unit(benchmark::kMillisecond)->Iterations(5);

// A data folder of `years` school years after its first opening (the
// files themselves are left out: the opening never reads them).
const QString& school_years_store(int years) {
    static std::map<int, QString> paths;
    auto it = paths.find(years);
    if (it == paths.end()) {
        SchoolYearsSize size;
        size.years = years;
        size.write_files = false;
        const SchoolYearsData d =
            write_school_years(bench_file(QStringLiteral("years%1").arg(years)), size);
        { Database db(d.db_path); }
        it = paths.emplace(years, d.db_path).first;
    }
    return it->second;
}

// What every start does: opening a store that is up to date. It must not
// grow with the years of plans in it.
void BM_ReopenSchoolYears(benchmark::State& state) {
    const QString& path = school_years_store(int(state.range(0)));
    for (auto _ : state) {
        Database db(path);
        benchmark::DoNotOptimize(db.path());
    }
    Database db(path);
    auto st = raw_sql(db).prepare("SELECT COUNT(*) FROM lesson_plans");
    st.step();
    state.counters["plans"] = double(st.int64(0));
}
BENCHMARK(BM_ReopenSchoolYears)->ArgName("years")->Arg(10)->Arg(42)->Unit(benchmark::kMillisecond);

void BM_ReopenMigrated50k(benchmark::State& state) {
    const QString& path = migrated_template();
    for (auto _ : state) {
        Database db(path);
        benchmark::DoNotOptimize(db.path());
    }
    state.counters["plans"] = kPlans;
}
BENCHMARK(BM_ReopenMigrated50k)->Unit(benchmark::kMillisecond);

// The first start: a store made in a new data folder. Runs beside the
// toolkit's start, so its processor time counts as much as its wall time.
void BM_CreateNewStore(benchmark::State& state) {
    const QString work = bench_file(QStringLiteral("new.sqlite3"));
    for (auto _ : state) {
        state.PauseTiming();
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
            QFile::remove(work + QLatin1String(suffix));
        }
        state.ResumeTiming();
        Database db(work);
        benchmark::DoNotOptimize(db.path());
    }
}
BENCHMARK(BM_CreateNewStore)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// A store of a busy teacher: 50,000 plans over 1,250 weeks, plus the rest.
struct BigStore {
    std::unique_ptr<Database> db;
    GeneratedData data;
    BigStore() {
        const QString p = bench_file(QStringLiteral("big.sqlite3"));
        QFile::remove(p);
        db = std::make_unique<Database>(p);
        DataSetSize size;
        size.weeks = kPlans / (5 * size.hours_per_day);
        data = generate_data(*db, size);
    }
};

BigStore& big_store() {
    static BigStore store;
    return store;
}

void BM_GetLessonPlanForWeek(benchmark::State& state) {
    BigStore& s = big_store();
    std::mt19937 rng(1);
    std::uniform_int_distribution<size_t> any_week(0, s.data.weeks.size() - 1);
    for (auto _ : state) {
        const IsoWeek w = s.data.weeks[any_week(rng)];
        benchmark::DoNotOptimize(PlanStore(*s.db).get_plan({w.year, w.week, 2, 3}));
    }
}
BENCHMARK(BM_GetLessonPlanForWeek)->Unit(benchmark::kMicrosecond);

// What the timetable page reads for one week: every cell with its split,
// the subject and class of each, the plan of each slot and the school-free days.
void BM_TimetableWeekReads(benchmark::State& state) {
    BigStore& s = big_store();
    const IsoWeek w = s.data.weeks.back();
    const QDate monday = iso_week_monday(w.year, w.week);
    for (auto _ : state) {
        const auto hours = TimetableStore(*s.db).get_hours_per_day();
        for (const auto& [day, n] : hours) {
            benchmark::DoNotOptimize(
                TimetableStore(*s.db).is_school_free(iso_date(monday.addDays(day))));
            for (int hour = 1; hour <= n; ++hour) {
                const CellRecord cell = TimetableStore(*s.db).get_timetable_cell_full(day, hour);
                if (cell.subject_id)
                    benchmark::DoNotOptimize(TimetableStore(*s.db).get_subject(*cell.subject_id));
                if (cell.class_id)
                    benchmark::DoNotOptimize(TimetableStore(*s.db).get_class(*cell.class_id));
                benchmark::DoNotOptimize(PlanStore(*s.db).get_plan({w.year, w.week, day, hour}));
            }
        }
    }
}
BENCHMARK(BM_TimetableWeekReads)->Unit(benchmark::kMicrosecond);

void BM_ListUpcomingAppointments(benchmark::State& state) {
    BigStore& s = big_store();
    const IsoWeek w = s.data.weeks[s.data.weeks.size() / 2];
    const QString from = iso_week_start(w.year, w.week);
    for (auto _ : state)
        benchmark::DoNotOptimize(AppointmentStore(*s.db).list_upcoming_appointments(5, from));
}
BENCHMARK(BM_ListUpcomingAppointments);

void BM_ListSequenceEntriesWithAttachments(benchmark::State& state) {
    BigStore& s = big_store();
    const qint64 seq = s.data.sequence_ids.front();
    for (auto _ : state) {
        for (const auto& e : SequenceStore(*s.db).list_sequence_entries(seq)) {
            benchmark::DoNotOptimize(SequenceStore(*s.db).list_sequence_attachments(e.id));
        }
    }
}
BENCHMARK(BM_ListSequenceEntriesWithAttachments);

void BM_UpsertLessonPlan(benchmark::State& state) {
    BigStore& s = big_store();
    const IsoWeek w = s.data.weeks.back();
    int i = 0;
    for (auto _ : state) {
        PlanStore(*s.db).write_plan({w.year, w.week, 1, 1 + (i++ % 8)},
                                    {.title = QStringLiteral("Stunde %1").arg(i)});
    }
}
BENCHMARK(BM_UpsertLessonPlan);

}  // namespace
