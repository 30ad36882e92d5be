// Backup and restore of a large data folder, side by side with `zip -r -6`
// and `unzip` on the same tree in the same run, with the peak resident
// memory of each of our steps, and the second automatic backup (nothing
// changed: every entry, the database included, is taken over) against the
// first. Whole processes against zip and unzip: bench/tools/kalvora_backup_run.
//
// The size of the attachments is KALVORA_BENCH_BACKUP_MB (default 1024), so a
// quick run is possible:  KALVORA_BENCH_BACKUP_MB=64 kalvora_bench --benchmark_filter=Backup

#include "core/archive_check.h"
#include "core/backup.h"
#include "data_generator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <algorithm>
#include <atomic>

namespace {

qint64 env_megabytes() {
    bool ok = false;
    const qint64 mb = qEnvironmentVariableIntValue("KALVORA_BENCH_BACKUP_MB", &ok);
    return ok && mb > 0 ? mb : 1024;
}

// The peak resident set of this process since the last reset, in MiB.
// Writing 5 to clear_refs starts a new peak at the current size.
void reset_peak_rss() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

double read_status_mib(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return -1;
}

struct Measured {
    double seconds = 0;
    double peak_mib = 0;      // whole process during the step
    double baseline_mib = 0;  // resident before the step
};

template <class F>
Measured measure(F&& step) {
    Measured m;
    reset_peak_rss();
    m.baseline_mib = read_status_mib("VmRSS:");
    QElapsedTimer t;
    t.start();
    step();
    m.seconds = t.nsecsElapsed() / 1e9;
    m.peak_mib = read_status_mib("VmHWM:");
    return m;
}

// Runs a tool and returns its wall time. (Its memory is not shown: the
// kernel's figure for children includes the forked copy of this process.)
double run_tool(const QString& program, const QStringList& args, const QString& cwd) {
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForStarted(-1) || !p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed (is it installed?)\n", qPrintable(program));
        return -1;
    }
    return t.nsecsElapsed() / 1e9;
}

void sync_all() { QProcess::execute(QStringLiteral("sync"), {}); }

void BM_BackupAgainstZip(benchmark::State& state) {
    const qint64 megabytes = env_megabytes();
    const QString root = QDir(bench_home()).filePath(QStringLiteral("backup_bench"));
    QDir(root).removeRecursively();
    const QString data = QDir(root).filePath(QStringLiteral("data"));
    QDir().mkpath(data);

    // A real store with plans beside the generated attachments.
    auto db = std::make_unique<Database>(QDir(data).filePath(QStringLiteral("kalvora.sqlite3")));
    DataSetSize size;
    size.weeks = 200;
    generate_data(*db, size);
    const DataFolder folder = DataFolder::of(*db);
    const AttachmentTree tree = generate_attachment_tree(folder.attachments, megabytes * 1024 * 1024);
    sync_all();

    for (auto _ : state) {
        // Backup against zip -r -6 of the same two things.
        BackupResult manual;
        const Measured backup = measure([&] { manual = create_backup(*db, BackupKind::Manual); });
        const double archive_mib = QFileInfo(manual.path).size() / 1048576.0;
        const QString zip_out = QDir(root).filePath(QStringLiteral("zip_r6.zip"));
        const double zip_s =
            run_tool(QStringLiteral("zip"), {"-r", "-6", "-q", zip_out, "kalvora.sqlite3", "attachments"},
                     data);

        // Restore against unzip of the same archive.
        const Measured restore = measure([&] { restore_backup(*db, manual.path); });
        const QString unzip_dir = QDir(root).filePath(QStringLiteral("unzipped"));
        const double unzip_s =
            run_tool(QStringLiteral("unzip"), {"-q", "-o", manual.path, "-d", unzip_dir}, root);
        QElapsedTimer sync_timer;
        sync_timer.start();
        sync_all();  // our restore has its data on the disk before it finishes; unzip has not
        const double unzip_sync_s = unzip_s + sync_timer.nsecsElapsed() / 1e9;

        // Automatic backups on close: the first with no archive to take from,
        // the second with every attachment unchanged.
        const QString aside = QDir(root).filePath(QStringLiteral("earlier_backups"));
        QDir().rename(folder.backups, aside);
        const Measured first = measure([&] { create_auto_backup(*db); });
        // Between the closes, while she works: the first archive is read back
        // whole, so that the second close may take its data over.
        const Measured check = measure([&] {
            std::atomic<bool> cancel{false};
            check_unchecked_archives(folder.backups, cancel);
        });
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 1100) {
        }  // a new name for the second archive
        BackupResult second_result;
        const Measured second = measure([&] { second_result = create_auto_backup(*db); });

        const double zip_mib = QFileInfo(zip_out).size() / 1048576.0;
        std::printf("\nBackup benchmark: %d files, %.0f MiB attachments (%.0f %% already compressed)\n",
                    tree.files, tree.bytes / 1048576.0, 100.0 * tree.compressed_bytes / tree.bytes);
        std::printf("  %-34s %8s %10s %10s\n", "step", "seconds", "peak MiB", "ratio");
        std::printf("  %-34s %8.2f %10.1f %10.2f  (archive %.0f MiB)\n", "backup (ours)", backup.seconds,
                    backup.peak_mib, backup.seconds / zip_s, archive_mib);
        std::printf("  %-34s %8.2f %10s %10s  (archive %.0f MiB)\n", "zip -r -6", zip_s, "", "1.00",
                    zip_mib);
        std::printf("  %-34s %8.2f %10.1f %10.2f\n", "restore (ours, incl. checks, fsync)",
                    restore.seconds, restore.peak_mib, restore.seconds / unzip_s);
        std::printf("  %-34s %8.2f %10s %10s\n", "unzip", unzip_s, "", "1.00");
        std::printf("  %-34s %8.2f %10s %10.2f  (ours against unzip + sync)\n", "unzip + sync", unzip_sync_s,
                    "", restore.seconds / unzip_sync_s);
        std::printf("  %-34s %8.2f %10.1f\n", "automatic backup, first close", first.seconds, first.peak_mib);
        std::printf("  %-34s %8.2f %10.1f  (in the background while she works)\n",
                    "check of that archive", check.seconds, check.peak_mib);
        std::printf("  %-34s %8.2f %10.1f %10.2f  (%d of %d files taken over, database %s)\n",
                    "automatic backup, second close", second.seconds, second.peak_mib,
                    second.seconds / first.seconds, second_result.reused, second_result.files,
                    second_result.database_reused ? "taken over" : "deflated");
        std::printf("  process resident before the steps: %.1f MiB (peaks above include it)\n\n",
                    backup.baseline_mib);

        state.counters["backup_vs_zip"] = backup.seconds / zip_s;
        state.counters["restore_vs_unzip"] = restore.seconds / unzip_s;
        state.counters["second_vs_first_close"] = second.seconds / first.seconds;
        state.counters["peak_MiB"] = std::max({backup.peak_mib, restore.peak_mib, first.peak_mib});
    }
    db.reset();
    QDir(root).removeRecursively();
}
BENCHMARK(BM_BackupAgainstZip)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
