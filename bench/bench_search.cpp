// Search over ten years of a teacher's data (about 12,000 plans): a query
// answers in at most 10 ms, the time the search field may take after the
// pause without the teacher noticing; and what a file from before the search
// costs the first time: the opening, which only marks the index as to be
// filled, and the filling, which runs after the window has shown.

#include "bench_util.h"
#include "core/store_plans.h"
#include "core/store_search.h"
#include "data_generator.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Ten school years of about 40 weeks a year would hold fewer; ten calendar
// years with 23 lessons planned a week give 11,960 plans.
DataSetSize ten_years() {
    DataSetSize size;
    size.weeks = 520;
    size.plans_per_week = 23;
    size.sequences = 60;
    size.appointments = 1500;
    return size;
}


// The ten-year file, written once per run, with one plan from nine years ago
// that the teacher looks for.
const QString& ten_year_file() {
    static const QString path = [] {
        const QString p = bench_file(QStringLiteral("ten_years.sqlite3"));
        QFile::remove(p);
        Database db(p);
        generate_data(db, ten_years());
        PlanStore(db).write_plan({2017, 40, 2, 9}, {.title = "Wasserkreislauf im Schraubglas",
                                        .notes = "Verdunstung und Kondensation beobachten"});
        return p;
    }();
    return path;
}

// The same file as written before the search existed.
const QString& ten_year_file_without_index() {
    static const QString path = [] {
        const QString p = bench_file(QStringLiteral("ten_years_old.sqlite3"));
        QFile::remove(p);
        QFile::copy(ten_year_file(), p);
        SqlConnection con(p);
        QStringList drops;
        {
            auto st = con.prepare(
                "SELECT type, name FROM sqlite_master WHERE type IN ('trigger', 'view') "
                "AND name LIKE 'search%' UNION ALL SELECT 'table', name FROM sqlite_master "
                "WHERE type = 'table' AND sql LIKE 'CREATE VIRTUAL TABLE%' AND name LIKE 'search%'");
            while (st.step()) drops << QStringLiteral("DROP %1 %2").arg(st.text(0).toUpper(), st.text(1));
        }
        for (const QString& d : drops) con.exec_script(d.toUtf8().constData());
        con.exec_script("VACUUM");
        return p;
    }();
    return path;
}

Database& ten_year_store() {
    static Database db(ten_year_file());
    return db;
}

const char* const QUERIES[] = {
    "wasserkreis",        // one old plan
    "kondensation verd",  // two words, one plan
    "brüche",             // a topic of many plans, sequences and entries
    "ar",                 // two letters: nearly every plan ("Arbeitsblatt")
    "zzzz",               // nothing
};

// One query of the list, searched again and again, with what it found.
void search_repeatedly(benchmark::State& state, Database& db, const char* const queries[]) {
    const QString query = QString::fromUtf8(queries[state.range(0)]);
    SearchResults r;
    for (auto _ : state) {
        r = SearchStore(db).search(query);
        benchmark::DoNotOptimize(r.plans.data());
    }
    state.SetLabel(query.toStdString());
    state.counters["plans"] = double(r.plans.size());
    state.counters["sequences"] = double(r.sequences.size());
    state.counters["appointments"] = double(r.appointments.size());
}

void BM_SearchTenYears(benchmark::State& state) { search_repeatedly(state, ten_year_store(), QUERIES); }
BENCHMARK(BM_SearchTenYears)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// Forty school years as kalvora_datagen writes them (the database alone),
// with one plan from thirty years ago that the teacher looks for.
Database& forty_year_store() {
    static const std::unique_ptr<Database> db = [] {
        SchoolYearsSize size;
        size.years = 40;
        size.write_files = false;
        const SchoolYearsData d = write_school_years(bench_file(QStringLiteral("forty_years")), size);
        auto store = std::make_unique<Database>(d.db_path);
        SearchStore(*store).ensure_search_index_built();
        PlanStore(*store).write_plan({1996, 40, 2, 3}, {.title = "Wasserkreislauf im Schraubglas",
                                                        .notes = "Verdunstung und Kondensation beobachten"});
        return store;
    }();
    return *db;
}

const char* const FORTY_YEAR_QUERIES[] = {
    "arbeitsblatt",             // a common word: most plans' material
    "schraubglas",              // a rare word: one plan
    "sicherung merksatz heft",  // three words of many plans
};

void BM_SearchFortyYears(benchmark::State& state) {
    search_repeatedly(state, forty_year_store(), FORTY_YEAR_QUERIES);
}
BENCHMARK(BM_SearchFortyYears)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The first opening of a file from before the search: it makes the index's
// tables and leaves the filling for later.
void BM_OpenTenYearsWithoutIndex(benchmark::State& state) {
    time_first_openings(state, ten_year_file_without_index(), QStringLiteral("ten_years_work.sqlite3"));
}
BENCHMARK(BM_OpenTenYearsWithoutIndex)->Unit(benchmark::kMillisecond)->Iterations(5);

// The filling on its own, as it runs after the first frame.
void BM_FillIndexTenYears(benchmark::State& state) {
    const QString& source = ten_year_file_without_index();
    const QString work = bench_file(QStringLiteral("ten_years_work.sqlite3"));
    bool filled = false;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(work);
        QFile::copy(source, work);
        auto db = std::make_unique<Database>(work);
        state.ResumeTiming();
        filled = SearchStore(*db).ensure_search_index_built();
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["filled"] = filled;
}
BENCHMARK(BM_FillIndexTenYears)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same opening once the index is there, for comparison.
void BM_OpenTenYearsWithIndex(benchmark::State& state) {
    const QString& path = ten_year_file();
    for (auto _ : state) {
        Database db(path);
        benchmark::DoNotOptimize(db.path());
    }
}
BENCHMARK(BM_OpenTenYearsWithIndex)->Unit(benchmark::kMillisecond);

}  // namespace
