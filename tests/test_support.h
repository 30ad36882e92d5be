#pragma once

// Every test runs with HOME pointed at a fresh temporary folder, so the data
// folder (and the database in it) is private to the test.

#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>

class PrivateHome {
public:
    PrivateHome() {
        Q_ASSERT(dir_.isValid());
        old_ = qgetenv("HOME");
        qputenv("HOME", dir_.path().toLocal8Bit());
    }
    ~PrivateHome() { qputenv("HOME", old_); }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray old_;
};

// A fresh private HOME for the whole test executable, set before any test
// function runs. Use in place of QTEST_MAIN.
#define KALVORA_TEST_MAIN(TestClass)                   \
    int main(int argc, char** argv) {                  \
        PrivateHome home;                              \
        QApplication app(argc, argv);                  \
        TestClass tc;                                  \
        QTEST_SET_MAIN_SOURCE_PATH                     \
        return QTest::qExec(&tc, argc, argv);          \
    }
