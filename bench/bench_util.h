#pragma once

// What several benchmarks of the store share.

#include "data_generator.h"

#include "core/db.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

// A file in the benchmarks' own folder.
inline QString bench_file(const QString& name) { return QDir(bench_home()).filePath(name); }

// Times the first opening of a fresh copy of `source` in every iteration;
// the copy itself is not timed.
inline void time_first_openings(benchmark::State& state, const QString& source, const QString& work_name) {
    const QString work = bench_file(work_name);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(work);
        QFile::copy(source, work);
        state.ResumeTiming();
        Database db(work);
        benchmark::DoNotOptimize(db.path());
    }
}
