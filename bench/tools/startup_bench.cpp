// kalvora_startup_bench: how long kalvora takes from process start to its
// first painted frame, and how much memory it holds at its peak, next to a
// bare Qt window of the same size. Both are started as whole processes with
// --exit-after-first-frame, so each run is timed from the spawn to the end of
// the process, and the peak resident memory comes from wait4. The cases run
// interleaved, in an order that rotates every round, after one warm-up round,
// because the machine's noise moves every program alike within seconds.
//
//   kalvora_startup_bench [--runs N] [--years N] [--kalvora PATH]
//                         [--bare PATH] [--datagen PATH]
//
// Cases: kalvora on an empty data folder (a new home folder every run, so the
// store is created as on a first start), kalvora on a data folder of --years
// school years written once by kalvora_datagen, and the bare window.
// Needs a display (DISPLAY); scripts/kalvora.sh bench starts Xvfb when there is none.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

struct Run {
    double ms = 0;
    long max_rss_kib = 0;
};

struct Case {
    QString name;
    QString program;
    QString home;  // empty: a new empty home folder for every run
    std::vector<Run> runs;
};

// Starts `program --exit-after-first-frame` with HOME (and the configuration
// folder below it) at `home`; waits for its end.
Run run_once(const QString& program, const QString& home) {
    std::vector<std::string> env_store;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
            entry.rfind("KALVORA_DATA_DIR=", 0) == 0) {
            continue;
        }
        env_store.push_back(entry);
    }
    env_store.push_back("HOME=" + home.toStdString());
    env_store.push_back("XDG_CONFIG_HOME=" + (home + QStringLiteral("/.config")).toStdString());
    std::vector<char*> envp;
    for (std::string& s : env_store) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::string prog = program.toStdString();
    std::string flag = "--exit-after-first-frame";
    char* argv[] = {prog.data(), flag.data(), nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (const int err = posix_spawn(&pid, prog.c_str(), nullptr, nullptr, argv, envp.data())) {
        std::fprintf(stderr, "cannot start %s: %s\n", prog.c_str(), std::strerror(err));
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("wait4");
            std::exit(1);
        }
    }
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with status %d\n", prog.c_str(), status);
        std::exit(1);
    }
    return {std::chrono::duration<double, std::milli>(end - start).count(), usage.ru_maxrss};
}

double median(std::vector<double> xs) {
    std::sort(xs.begin(), xs.end());
    const size_t n = xs.size();
    return n % 2 ? xs[n / 2] : (xs[n / 2 - 1] + xs[n / 2]) / 2;
}

double minimum(const std::vector<double>& xs) { return *std::min_element(xs.begin(), xs.end()); }

int usage() {
    std::fputs("usage: kalvora_startup_bench [--runs N] [--years N] [--kalvora PATH] [--bare PATH] "
               "[--datagen PATH]\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QString here = QCoreApplication::applicationDirPath();
    QString kalvora = QDir(here).filePath(QStringLiteral("../src/kalvora"));
    QString bare = QDir(here).filePath(QStringLiteral("kalvora_bare_window"));
    QString datagen = QDir(here).filePath(QStringLiteral("kalvora_datagen"));
    int runs = 11;
    int years = 10;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (i + 1 >= args.size()) return usage();
        const QString value = args[++i];
        if (a == QLatin1String("--runs")) {
            runs = value.toInt();
        } else if (a == QLatin1String("--years")) {
            years = value.toInt();
        } else if (a == QLatin1String("--kalvora")) {
            kalvora = value;
        } else if (a == QLatin1String("--bare")) {
            bare = value;
        } else if (a == QLatin1String("--datagen")) {
            datagen = value;
        } else {
            return usage();
        }
    }
    if (runs < 1 || years < 1) return usage();
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs("kalvora_startup_bench: no display (set DISPLAY, e.g. under xvfb-run)\n", stderr);
        return 2;
    }

    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/kalvora-startup-XXXXXX"));
    const QString data_home = scratch.filePath(QStringLiteral("data-home"));
    std::printf("Writing %d school years of data with %s ...\n", years, qPrintable(datagen));
    std::fflush(stdout);
    const std::string gen = QFileInfo(datagen).absoluteFilePath().toStdString();
    const std::string cmd = "'" + gen + "' '" + data_home.toStdString() + "' --years " +
                            std::to_string(years) + " >/dev/null";
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "kalvora_datagen failed\n");
        return 1;
    }

    std::vector<Case> cases = {
        {QStringLiteral("kalvora, empty folder"), QFileInfo(kalvora).absoluteFilePath(), QString(), {}},
        {QStringLiteral("kalvora, %1 years").arg(years), QFileInfo(kalvora).absoluteFilePath(), data_home, {}},
        {QStringLiteral("bare window"), QFileInfo(bare).absoluteFilePath(), QString(), {}},
    };
    const size_t base = cases.size() - 1;

    int fresh = 0;
    for (int round = 0; round <= runs; ++round) {  // round 0 warms the caches up
        std::printf(round == 0 ? "warm-up " : "round %2d", round);
        for (size_t k = 0; k < cases.size(); ++k) {
            Case& c = cases[(k + size_t(round)) % cases.size()];
            QString home = c.home;
            if (home.isEmpty()) {
                home = scratch.filePath(QStringLiteral("empty-%1").arg(++fresh));
                QDir().mkpath(home);
            }
            const Run r = run_once(c.program, home);
            if (c.home.isEmpty()) QDir(home).removeRecursively();
            if (round > 0) c.runs.push_back(r);
            std::printf("  %s %.0f ms", qPrintable(c.name), r.ms);
        }
        std::printf("\n");
        std::fflush(stdout);
    }

    std::printf("\n%-24s %9s %9s %12s %9s %12s %9s\n", "case", "min ms", "median ms", "ratio min",
                "median", "peak RSS MiB", "ratio");
    const Case& b = cases[base];
    std::vector<double> base_rss;
    for (const Run& r : b.runs) base_rss.push_back(r.max_rss_kib / 1024.0);
    for (const Case& c : cases) {
        std::vector<double> ms, ratios, rss;
        for (size_t i = 0; i < c.runs.size(); ++i) {
            ms.push_back(c.runs[i].ms);
            // Pair by pair: the two runs of one round are seconds apart.
            ratios.push_back(c.runs[i].ms / b.runs[i].ms);
            rss.push_back(c.runs[i].max_rss_kib / 1024.0);
        }
        std::printf("%-24s %9.0f %9.0f %12.2f %9.2f %12.1f %9.2f\n", qPrintable(c.name), minimum(ms),
                    median(ms), minimum(ratios), median(ratios), median(rss),
                    median(rss) / median(base_rss));
    }
    std::printf("\nTimes from the spawn to the end of the process (each ends itself after its first "
                "painted frame); ratios to the bare window; peak RSS from wait4 (ru_maxrss).\n");
    return 0;
}
