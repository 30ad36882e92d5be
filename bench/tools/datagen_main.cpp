// kalvora_datagen <home-dir> [--years N]: writes a data folder of N school
// years (default 10) into <home-dir>/Library/Application Support/Mirelda/Kalvora,
// as a teacher's computer holds it after that many years, for start-up
// measurements of the whole program. Refuses a folder that already holds data.
#include "core/db.h"
#include "core/paths.h"
#include "data_generator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <exception>

namespace {

int usage() {
    std::fputs("usage: kalvora_datagen <home-dir> [--years N]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString home;
    int years = 10;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--years") && i + 1 < args.size()) {
            bool ok = false;
            years = args[++i].toInt(&ok);
            if (!ok || years < 1) return usage();
        } else if (home.isEmpty() && !args[i].startsWith(QLatin1Char('-'))) {
            home = args[i];
        } else {
            return usage();
        }
    }
    if (home.isEmpty()) return usage();
    try {
        const QString folder = QDir(QDir(home).absolutePath())
                                   .filePath(QStringLiteral("Library/Application Support/Mirelda/Kalvora"));
        set_data_dir(folder);
        if (QFileInfo::exists(db_path())) {
            std::fprintf(stderr, "kalvora_datagen: %s already holds a database\n", qPrintable(db_path()));
            return 1;
        }
        auto db = Database::open_default();
        // A school year has about 39 teaching weeks; 40 lessons a week.
        DataSetSize size;
        size.last_week = current_iso_week();
        size.weeks = 39 * years;
        size.plans_per_week = 31;
        size.appointments = 150 * years;
        size.school_free_days = 14 * years;
        size.sequences = 8 * years;
        const GeneratedData data = generate_data(*db, size);
        std::printf("%s: %d plans, %d plan files, %d sequence entries, %d appointments\n",
                    qPrintable(folder), data.plans, data.plan_attachments, int(data.entry_ids.size()),
                    data.appointments);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kalvora_datagen: %s\n", e.what());
        return 1;
    }
    return 0;
}
