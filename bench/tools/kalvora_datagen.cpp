// kalvora_datagen <home-dir> [--years N] [--megabytes M]
//
// Writes a generated data folder of N school years (default 10) under the
// given home folder, where Kalvora looks for it when started with HOME set
// to that folder: Library/Application Support/Mirelda/Kalvora. For measuring
// the start-up and the pages on realistic data by hand or from scripts.

#include "data_generator.h"

#include "core/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <exception>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: kalvora_datagen <home-dir> [--years N] [--megabytes M]\n"
                 "  writes <home-dir>/Library/Application Support/Mirelda/Kalvora\n"
                 "  --years N      school years of data (default 10)\n"
                 "  --megabytes M  all attachment files together (default 200)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.front().startsWith(QLatin1Char('-'))) return usage();
    SchoolYearsSize size;
    for (qsizetype i = 1; i < args.size(); ++i) {
        bool ok = false;
        const int value = i + 1 < args.size() ? args[i + 1].toInt(&ok) : 0;
        if (!ok || value < 0 || (args[i] == QLatin1String("--years") && value < 1)) return usage();
        if (args[i] == QLatin1String("--years")) {
            size.years = value;
        } else if (args[i] == QLatin1String("--megabytes")) {
            size.attachment_bytes = qint64(value) * 1024 * 1024;
        } else {
            return usage();
        }
        ++i;
    }

    // The data folder is found through HOME, as the program finds it.
    const QString home = QDir(args.front()).absolutePath();
    qputenv("HOME", QFile::encodeName(home));
    const QString data_dir = default_data_dir();
    try {
        const SchoolYearsData d = write_school_years(data_dir, size);
        std::printf("%s\n"
                    "  %d plans (KW %d/%d to KW %d/%d), %d week changes of the timetable\n"
                    "  %d plan files and %d sequence files, %.1f MiB\n"
                    "  %d sequences with %d entries, %d appointments, %d school-free days\n",
                    qPrintable(QDir::toNativeSeparators(data_dir)), d.plans, d.first_week.week,
                    d.first_week.year, d.last_week.week, d.last_week.year, d.week_changes, d.plan_files,
                    d.sequence_files, double(d.attachment_bytes) / (1024 * 1024), d.sequences,
                    d.sequence_entries, d.appointments, d.school_free_days);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kalvora_datagen: %s\n", e.what());
        return 1;
    }
    return 0;
}
