// Starts as the program does, but lets the thread that opens the store finish
// before the application object exists: the order a slow display gives, which
// the program itself only meets by chance. Exits 0 when the toolkit still
// knows the first thread as its main thread and the lock names this program;
// else says what is wrong on standard error and exits 1.

#include "core/paths.h"
#include "ui/startup.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cstdio>

int main(int argc, char* argv[]) {
    const std::unique_ptr<EarlyStore> early = EarlyStore::begin(argc, argv);
    if (!early) {
        std::fputs("no store opened ahead\n", stderr);
        return 1;
    }
    EarlyStore::Opened opened = early->take();
    if (opened.error || !opened.lock || !opened.db) {
        std::fputs("the store could not be opened ahead\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    int code = 0;
    if (app.thread() != QThread::currentThread()) {
        std::fputs("the toolkit took another thread as its main thread\n", stderr);
        code = 1;
    }
    QFile lock(instance_lock_path());
    const QByteArray holder = lock.open(QIODevice::ReadOnly) ? lock.readAll() : QByteArray();
    const QByteArray program = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toUtf8();
    if (holder.split('\n').value(1) != program) {
        std::fprintf(stderr, "the lock names \"%s\", not \"%s\"\n", holder.split('\n').value(1).constData(),
                     program.constData());
        code = 1;
    }
    return code;
}
