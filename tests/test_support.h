#pragma once

// Every test runs with HOME pointed at a fresh temporary folder, so the data
// folder (and the database in it) is private to the test. The configuration
// folder (window settings) goes with it, and a data folder chosen in the
// developer's environment is forgotten: no test reads or writes real data or
// settings.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtGlobal>

class PrivateHome {
public:
    PrivateHome() {
        Q_ASSERT(dir_.isValid());
        old_ = qgetenv("HOME");
        had_config_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        old_config_ = qgetenv("XDG_CONFIG_HOME");
        had_data_dir_ = qEnvironmentVariableIsSet("KALVORA_DATA_DIR");
        old_data_dir_ = qgetenv("KALVORA_DATA_DIR");
        qputenv("HOME", dir_.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", QDir(dir_.path()).filePath(QStringLiteral(".config")).toLocal8Bit());
        qunsetenv("KALVORA_DATA_DIR");
    }
    ~PrivateHome() {
        qputenv("HOME", old_);
        restore("XDG_CONFIG_HOME", had_config_, old_config_);
        restore("KALVORA_DATA_DIR", had_data_dir_, old_data_dir_);
    }
    QString path() const { return dir_.path(); }

private:
    static void restore(const char* name, bool had, const QByteArray& value) {
        if (had) {
            qputenv(name, value);
        } else {
            qunsetenv(name);
        }
    }

    QTemporaryDir dir_;
    QByteArray old_;
    bool had_config_ = false;
    QByteArray old_config_;
    bool had_data_dir_ = false;
    QByteArray old_data_dir_;
};

// The toolkit fixes the configuration folder at the first use of settings
// and keeps it for the life of the process: fixed here to the private HOME of
// the whole executable, not to the folder of whichever test came first (and
// is gone by the time the next one writes).
inline void fix_config_folder() { QSettings(QStringLiteral("Mirelda"), QStringLiteral("Kalvora")); }

// A fresh private HOME for the whole test executable, set before any test
// function runs. Use in place of QTEST_MAIN.
#define KALVORA_TEST_MAIN(TestClass)                   \
    int main(int argc, char** argv) {                  \
        PrivateHome home;                              \
        QApplication app(argc, argv);                  \
        fix_config_folder();                           \
        TestClass tc;                                  \
        QTEST_SET_MAIN_SOURCE_PATH                     \
        return QTest::qExec(&tc, argc, argv);          \
    }

// Writes a file for a test to use (making its folder) and returns its path.
inline QString make_test_file(const QString& dir, const QString& name, const QByteArray& content = "x") {
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    f.write(content);
    return path;
}
