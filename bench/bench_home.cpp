// The private home folder of kalvora_bench, set before main runs. Kept out of
// the data generator: the generator's own program writes into a home folder
// it is given.

#include "data_generator.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

// Set before main runs: the store creates its data folder in the home folder.
struct PrivateBenchHome {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/kalvora-bench-XXXXXX")};
    PrivateBenchHome() { qputenv("HOME", dir.path().toLocal8Bit()); }
};

PrivateBenchHome& private_home() {
    static PrivateBenchHome home;
    return home;
}

[[maybe_unused]] const bool home_is_set = (private_home(), true);

}  // namespace

QString bench_home() { return private_home().dir.path(); }
