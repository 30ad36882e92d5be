// Start-up against a damaged, locked or protected data folder, and a second
// copy of the program: each ends before any window, says why in a box, and
// leaves the database file exactly as it was.

#include "core/store_timetable.h"
#include "core/errors.h"
#include "core/paths.h"
#include "test_support.h"
#include "ui/main_window.h"
#include "app/single_instance.h"
#include "app/startup.h"
#include "scripted_modals.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QByteArray read_all(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    return f.readAll();
}

bool any_main_window() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<MainWindow*>(w)) return true;
    }
    return false;
}

// A running copy's server on a thread of its own: the second start waits for
// its answer on this one.
class RunningCopy {
public:
    explicit RunningCopy(const QString& name) {
        thread_.start();
        context_.moveToThread(&thread_);
        QMetaObject::invokeMethod(
            &context_, [&] { new InstanceServer(name, [this] { ++raised_; }, &context_); },
            Qt::BlockingQueuedConnection);
    }
    ~RunningCopy() {
        QMetaObject::invokeMethod(
            &context_, [&] { qDeleteAll(context_.children()); context_.moveToThread(nullptr); },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    int raised() const { return raised_; }

private:
    QThread thread_;
    QObject context_;
    std::atomic<int> raised_{0};
};

int start() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return run_kalvora(*app);
}

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void a_failed_start_says_why_and_changes_nothing_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("said");
        QTest::newRow("a text file") << "text" << "ist keine Kalvora-Datenbank";
        QTest::newRow("locked by another program")
            << "locked" << "wird von einem anderen Programm benutzt";
        QTest::newRow("a write-protected file") << "file" << "ist schreibgeschützt";
        QTest::newRow("a write-protected folder") << "folder" << "ist schreibgeschützt";
    }
    void a_failed_start_says_why_and_changes_nothing() {
        QFETCH(QString, fault);
        QFETCH(QString, said);
        PrivateHome home;
        const QString data = app_support_dir();
        attachments_dir();
        const QString file = db_path();
        if (fault == QLatin1String("text")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Stundenplan 2025\nMo: Mathe 5a\n");
        } else {
            Database db(file);
            TimetableStore(db).add_class(QStringLiteral("5a"));
        }
        const QByteArray before = read_all(file);
        const QDateTime modified = QFileInfo(file).lastModified();

        std::unique_ptr<SqlConnection> holder;
        if (fault == QLatin1String("locked")) {
            holder = std::make_unique<SqlConnection>(file);
            holder->exec_script("BEGIN EXCLUSIVE");
            SqlConnection::set_default_busy_timeout(50);
        }
        const auto file_mode = QFile::permissions(file);
        const auto folder_mode = QFile::permissions(data);
        if (fault == QLatin1String("file")) {
            QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup));
        }
        if (fault == QLatin1String("folder")) {
            QVERIFY(QFile::setPermissions(data, QFile::ReadOwner | QFile::ExeOwner));
        }

        modal::ScriptedModals modals;
        const int code = start();

        QFile::setPermissions(data, folder_mode);
        QFile::setPermissions(file, file_mode);
        holder.reset();
        SqlConnection::set_default_busy_timeout(BUSY_TIMEOUT_MS);

        QCOMPARE(code, 1);
        QVERIFY(!any_main_window());
        QCOMPARE(modals.calls.size(), size_t(1));
        QCOMPARE(modals.last().kind, modal::Kind::Critical);
        QCOMPARE(modals.last().title, QStringLiteral("Kalvora"));
        QVERIFY2(modals.last().text.startsWith(QStringLiteral("Kalvora kann nicht starten: ")),
                 qPrintable(modals.last().text));
        QVERIFY2(modals.last().text.contains(said), qPrintable(modals.last().text));
        QCOMPARE(read_all(file), before);
        QCOMPARE(QFileInfo(file).lastModified(), modified);
        QVERIFY(!QFileInfo::exists(file + QStringLiteral("-journal")));
        // The lock of the failed start is gone with it.
        QVERIFY(!QFileInfo::exists(instance_lock_path()));
    }

    // A second start on a folder in use never opens the store: it hands over
    // to the running copy, which brings its window forward, and ends quietly;
    // only when nobody answers does it say that Kalvora runs.
    void a_second_copy_hands_over_or_is_refused_data() {
        QTest::addColumn<bool>("answering");
        QTest::newRow("the running copy answers") << true;
        QTest::newRow("nobody answers") << false;
    }
    void a_second_copy_hands_over_or_is_refused() {
        QFETCH(bool, answering);
        PrivateHome home;
        const auto first = lock_data_folder();
        QVERIFY(first);
        QVERIFY(first->is_locked());
        std::optional<RunningCopy> running;
        if (answering) running.emplace(instance_server_name(data_dir_path()));

        modal::ScriptedModals modals;
        QCOMPARE(start(), answering ? 0 : 1);
        QVERIFY(!any_main_window());
        if (answering) {
            QCOMPARE(running->raised(), 1);
            QVERIFY(modals.calls.empty());
        } else {
            QCOMPARE(modals.calls.size(), size_t(1));
            QCOMPARE(modals.last().kind, modal::Kind::Information);
            QCOMPARE(modals.last().text, QStringLiteral("Kalvora läuft bereits."));
        }
        QVERIFY(!QFileInfo::exists(db_path()));
        QVERIFY(!lock_data_folder());
        QVERIFY(first->is_locked());
    }

    // One name per folder, however the folder is written; a socket left by a
    // crashed copy does not stop the next one from listening; a stranger's
    // request is not taken for a start.
    void the_handover_is_per_folder_and_survives_a_crash() {
        QTemporaryDir root;
        const QString a = root.filePath(QStringLiteral("a"));
        QVERIFY(QDir().mkpath(a) && QDir().mkpath(root.filePath(QStringLiteral("b"))));
        const QString name = instance_server_name(a);
        QCOMPARE(instance_server_name(root.filePath(QStringLiteral("b/../a/"))), name);
        QVERIFY(instance_server_name(root.filePath(QStringLiteral("b"))) != name);
        {
            // What a crash leaves: a socket file nobody listens on.
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            qstrncpy(address.sun_path, QFile::encodeName(name).constData(), sizeof address.sun_path);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ::close(fd);
            QVERIFY(QFileInfo::exists(name));
        }
        QVERIFY(!hand_over_to_running_copy(name, std::chrono::milliseconds(200)));
        RunningCopy running(name);
        QLocalSocket stranger;
        stranger.connectToServer(name);
        QVERIFY(stranger.waitForConnected(1000));
        stranger.write("open /etc/passwd\n");
        QVERIFY(stranger.waitForDisconnected(1000));
        QVERIFY(hand_over_to_running_copy(name));
        QCOMPARE(running.raised(), 1);
    }

    // A copy of an older Kalvora, which locks with QLockFile, keeps the
    // folder to itself; and it sees a copy of this one as running.
    void a_copy_locking_the_older_way_is_respected_both_ways() {
        PrivateHome home;
        // As in the program, whose name differs from its file's.
        const QString name = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(QStringLiteral("Kalvora"));
        const auto restore = qScopeGuard([&] { QCoreApplication::setApplicationName(name); });
        {
            QLockFile older(instance_lock_path());
            QVERIFY(older.tryLock(0));
            QVERIFY(!lock_data_folder());
        }
        const auto lock = lock_data_folder();
        QVERIFY(lock);
        QLockFile older(instance_lock_path());
        older.setStaleLockTime(0);
        QVERIFY(!older.tryLock(0));
        QCOMPARE(older.error(), QLockFile::LockFailedError);
    }

    // A link in place of the lock file is refused: taking the lock writes
    // the file, and that must never reach what the link points to.
    void a_link_in_place_of_the_lock_is_refused_and_its_target_kept() {
        PrivateHome home;
        QDir().mkpath(QFileInfo(instance_lock_path()).absolutePath());
        const QString target = QDir(home.path()).filePath(QStringLiteral("Notizen.txt"));
        {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Elternabend vorbereiten\n");
        }
        QVERIFY(QFile::link(target, instance_lock_path()));
        try {
            lock_data_folder();
            QFAIL("a lock was taken through a link");
        } catch (const FileError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("Sperrdatei")), e.what());
        }
        QCOMPARE(read_all(target), QByteArray("Elternabend vorbereiten\n"));
    }

    // A copy that crashed leaves its lock file behind; the next start takes it over.
    void a_lock_left_by_a_crash_is_taken_over() {
        PrivateHome home;
        const QString path = instance_lock_path();
        QByteArray content;
        {
            QLockFile real(path);
            QVERIFY(real.tryLock(0));
            content = read_all(path);
        }
        QVERIFY(!QFileInfo::exists(path));
        // The same lock, but of a process that no longer exists: Linux never
        // hands out pid_max itself.
        const QByteArray pid_max = read_all(QStringLiteral("/proc/sys/kernel/pid_max")).trimmed();
        QVERIFY(!pid_max.isEmpty() && pid_max != "<missing>");
        content = pid_max + content.mid(content.indexOf('\n'));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const auto lock = lock_data_folder();
        QVERIFY(lock);
        QVERIFY(lock->is_locked());
        QVERIFY(!read_all(path).startsWith(pid_max));
    }
};

KALVORA_TEST_MAIN(TestStartup)
#include "test_startup.moc"
