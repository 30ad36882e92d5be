// The printed week: reading a full week of 12 hours × 5 days (every cell a
// lesson with a plan, split lessons, school-free days) and writing its PDF,
// the wait between "Als PDF speichern…" and the finished file.

#include "data_generator.h"

#include "core/week_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

struct WeekPrintBench {
    std::unique_ptr<Database> db;
    GeneratedData data;

    WeekPrintBench() {
        ensure_bench_app();  // fonts need the application
        const QString path = QDir(bench_home()).filePath(QStringLiteral("print.sqlite3"));
        QFile::remove(path);
        db = std::make_unique<Database>(path);
        DataSetSize size;
        size.hours_per_day = 12;
        size.split_every = 4;
        size.weeks = 2;
        size.school_free_days = 0;
        size.sequences = 0;
        size.appointments = 0;
        data = generate_data(*db, size);
    }
};

WeekPrintBench& bench() {
    static WeekPrintBench b;
    return b;
}

void BM_WeekPrintRead(benchmark::State& state) {
    WeekPrintBench& b = bench();
    for (auto _ : state) {
        benchmark::DoNotOptimize(read_print_week(*b.db, b.data.weeks.back(), std::nullopt));
    }
}
BENCHMARK(BM_WeekPrintRead)->Unit(benchmark::kMillisecond);

// Read, lay out, draw and write the file, as the button does.
void BM_WeekPrintPdf(benchmark::State& state) {
    WeekPrintBench& b = bench();
    const QString path = QDir(bench_home()).filePath(QStringLiteral("Woche.pdf"));
    for (auto _ : state) {
        write_print_week_pdf(read_print_week(*b.db, b.data.weeks.back(), std::nullopt), path);
    }
    state.counters["bytes"] = double(QFileInfo(path).size());
}
BENCHMARK(BM_WeekPrintPdf)->Unit(benchmark::kMillisecond);

}  // namespace
