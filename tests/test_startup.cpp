// Start-up against a damaged, locked or protected data folder, and a second
// copy of the program: each ends before any window, says why in a box, and
// leaves the database file exactly as it was.

#include "core/db.h"
#include "core/errors.h"
#include "core/paths.h"
#include "test_support.h"
#include "ui/main_window.h"
#include "ui/startup.h"
#include "ui/warm_start.h"
#include "ui/widgets/modal.h"

#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <memory>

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

// `ahead`: the lock and the store are taken on the thread the program starts
// before its application object, as a plain start does.
int start(bool ahead) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!ahead) return run_kalvora(*app);
    QByteArray name("kalvora");
    char* argv[] = {name.data()};
    const std::unique_ptr<EarlyStore> early = EarlyStore::begin(1, argv);
    if (!early) return -1;
    return run_kalvora(*app, {}, early.get());
}

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void a_failed_start_says_why_and_changes_nothing_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("ahead");
        for (const bool ahead : {false, true}) {
            const char* how = ahead ? ", opened ahead" : "";
            QTest::addRow("a text file%s", how) << "text" << "ist keine Kalvora-Datenbank" << ahead;
            QTest::addRow("locked by another program%s", how)
                << "locked" << "wird von einem anderen Programm benutzt" << ahead;
            QTest::addRow("a write-protected file%s", how) << "file" << "ist schreibgeschützt" << ahead;
            QTest::addRow("a write-protected folder%s", how)
                << "folder" << "ist schreibgeschützt" << ahead;
        }
    }
    void a_failed_start_says_why_and_changes_nothing() {
        QFETCH(QString, fault);
        QFETCH(QString, said);
        QFETCH(bool, ahead);
        PrivateHome home;
        const QString data = app_support_dir();
        attachments_dir();
        const QString file = db_path();
        if (fault == QLatin1String("text")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Stundenplan 2025\nMo: Mathe 5a\n");
        } else {
            Database(file).add_class(QStringLiteral("5a"));
        }
        const QByteArray before = read_all(file);
        const QDateTime modified = QFileInfo(file).lastModified();

        std::unique_ptr<SqlConnection> holder;
        if (fault == QLatin1String("locked")) {
            holder = std::make_unique<SqlConnection>(file);
            holder->exec_script("BEGIN EXCLUSIVE");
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
        const int code = start(ahead);

        QFile::setPermissions(data, folder_mode);
        QFile::setPermissions(file, file_mode);
        holder.reset();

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

    void a_second_copy_is_refused_before_it_opens_the_store_data() {
        QTest::addColumn<bool>("ahead");
        QTest::newRow("in order") << false;
        QTest::newRow("opened ahead") << true;
    }
    void a_second_copy_is_refused_before_it_opens_the_store() {
        QFETCH(bool, ahead);
        PrivateHome home;
        const auto first = lock_data_folder();
        QVERIFY(first);
        QVERIFY(first->is_locked());

        modal::ScriptedModals modals;
        QCOMPARE(start(ahead), 1);
        QVERIFY(!any_main_window());
        QCOMPARE(modals.calls.size(), size_t(1));
        QCOMPARE(modals.last().kind, modal::Kind::Information);
        QCOMPARE(modals.last().text, QStringLiteral("Kalvora läuft bereits."));
        QVERIFY(!QFileInfo::exists(db_path()));
        QVERIFY(!lock_data_folder());
        QVERIFY(first->is_locked());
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

    // The heap room is mapped while the main thread already allocates from
    // it: mapping must not change a byte of what lies there.
    void heap_room_mapped_ahead_keeps_what_lies_in_it() {
        const HeapRoom room = reserve_heap_room(std::size_t{1} << 20);
#ifdef __SANITIZE_ADDRESS__
        // The sanitizer's allocator takes no such settings: no room, and the
        // start goes on without.
        QCOMPARE(room.begin, nullptr);
#else
        QVERIFY(room.begin != nullptr);
        QCOMPARE(room.end - room.begin, std::ptrdiff_t{1} << 20);
#endif
        // Out of range: nothing reserved, and nothing to map.
        QCOMPARE(reserve_heap_room(0).begin, nullptr);
        QCOMPARE(reserve_heap_room(std::size_t{64} << 20).begin, nullptr);
        fault_in(HeapRoom{});

        // Live data over many pages.
        constexpr std::size_t size = std::size_t{256} << 10;
        auto* data = static_cast<unsigned char*>(std::malloc(size));
        QVERIFY(data);
        for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<unsigned char>(i * 7 + i / 4096);
        fault_in(HeapRoom{reinterpret_cast<char*>(data), reinterpret_cast<char*>(data) + size});
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] != static_cast<unsigned char>(i * 7 + i / 4096)) {
                QFAIL(qPrintable(QStringLiteral("byte %1 changed").arg(i)));
            }
        }
        std::free(data);
    }

    // The helper reads the window's buffer: the window's first resize or
    // close waits for it, as does the end of the mapping, so the buffer is
    // never replaced or freed under it.
    void window_buffer_is_waited_for_before_the_window_replaces_it_data() {
        QTest::addColumn<QString>("event");
        QTest::newRow("resize") << QStringLiteral("resize");
        QTest::newRow("close") << QStringLiteral("close");
        QTest::newRow("end of the mapping") << QStringLiteral("reset");
    }

    void window_buffer_is_waited_for_before_the_window_replaces_it() {
        QFETCH(QString, event);
        auto window = std::make_unique<QWidget>();
        window->resize(1280, 820);
        window->show();
        std::unique_ptr<WindowBufferMapping> mapping = map_window_buffer(*window);
        QVERIFY(mapping);
        if (event == QLatin1String("resize")) {
            window->resize(900, 700);
        } else if (event == QLatin1String("close")) {
            window->close();
        } else {
            mapping.reset();
            window.reset();
            return;
        }
        QVERIFY(mapping->finished());
        window.reset();
    }

    // The session bus is declared missing only where the D-Bus library
    // could not find one: no address, no user bus, no dbus-launch to run.
    void session_bus_is_declared_missing_only_where_none_can_be_found_data() {
        QTest::addColumn<bool>("address_given");
        QTest::addColumn<bool>("user_bus");
        QTest::addColumn<QString>("launcher");  // where dbus-launch lies
        QTest::addColumn<QByteArray>("declared");
        const QByteArray none;
        const QByteArray disabled("disabled:");
        QTest::newRow("nothing to find") << false << false << QString() << disabled;
        QTest::newRow("address given") << true << false << QString() << none;
        QTest::newRow("user bus") << false << true << QString() << none;
        QTest::newRow("dbus-launch on the path") << false << false << QStringLiteral("path") << none;
        QTest::newRow("dbus-launch not executable")
            << false << false << QStringLiteral("path, not executable") << disabled;
    }

    void session_bus_is_declared_missing_only_where_none_can_be_found() {
        QFETCH(bool, address_given);
        QFETCH(bool, user_bus);
        QFETCH(QString, launcher);
        QFETCH(QByteArray, declared);
        QTemporaryDir runtime;
        QTemporaryDir empty_bin;
        QTemporaryDir bin;
        QVERIFY(runtime.isValid() && empty_bin.isValid() && bin.isValid());
        if (user_bus) {
            QFile socket(runtime.filePath(QStringLiteral("bus")));
            QVERIFY(socket.open(QIODevice::WriteOnly));
        }
        if (!launcher.isEmpty()) {
            QFile tool(bin.filePath(QStringLiteral("dbus-launch")));
            QVERIFY(tool.open(QIODevice::WriteOnly));
            tool.write("#!/bin/sh\n");
            tool.close();
            if (!launcher.contains(QStringLiteral("not executable"))) {
                QVERIFY(tool.setPermissions(tool.permissions() | QFileDevice::ExeOwner));
            }
        }
        QCOMPARE(unreachable_session_bus_address(address_given, runtime.path(),
                                                 {empty_bin.path(), QString(), bin.path()}),
                 declared);
    }

    // Mapped ahead of show(), as the program does: showing the window keeps
    // the buffer and does not wait for the helper; a new size still does.
    void window_buffer_mapped_before_show_is_kept_by_the_show() {
        auto window = std::make_unique<QWidget>();
        window->resize(1280, 820);
        window->winId();
        std::unique_ptr<WindowBufferMapping> mapping = map_window_buffer(*window);
        QVERIFY(mapping);
        const auto buffer = [&] {
            const auto* image = dynamic_cast<const QImage*>(window->backingStore()->paintDevice());
            return image ? image->constBits() : nullptr;
        };
        const uchar* const mapped = buffer();
        QVERIFY(mapped);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->repaint();
        QCOMPARE(buffer(), mapped);
        QVERIFY(!mapping->finished());
        window->resize(900, 700);
        QVERIFY(mapping->finished());
    }
};

KALVORA_TEST_MAIN(TestStartup)
#include "test_startup.moc"
