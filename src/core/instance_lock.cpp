#include "core/instance_lock.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The holder in QLockFile's words (pid, program file, host, machine, boot),
// so that an older Kalvora finding the file sees a running copy: it takes a
// lock over when the program of that pid has another file name. The
// program's file is read from the system rather than from the
// application object, which may not exist yet: the lock is taken while it
// is being made.
QByteArray holder_text() {
    QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (program.isEmpty() && QCoreApplication::instance()) {
        program = QCoreApplication::applicationFilePath();
    }
    return QByteArray::number(qint64(::getpid())) + '\n' +
           QFileInfo(program).fileName().toUtf8() + '\n' +
           QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' +
           QSysInfo::bootUniqueId() + '\n';
}

bool same_file(int fd, const QByteArray& path) {
    struct stat open_file {};
    struct stat named {};
    if (::fstat(fd, &open_file) != 0 || ::stat(path.constData(), &named) != 0) return false;
    return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

}  // namespace

InstanceLock::Result InstanceLock::acquire(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // A holder that gives the lock back removes the file; whoever opened it
    // just before then holds a lock on a file without a name and tries again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Never through a link: the holder text would overwrite what it points to.
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            const int error = errno;
            return {nullptr, error == EACCES || error == EPERM || error == EROFS
                                 ? Outcome::NoPermission
                                 : Outcome::Failed};
        }
        int locked = ::flock(fd, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR) locked = ::flock(fd, LOCK_EX | LOCK_NB);
        if (locked != 0) {
            if (errno == EWOULDBLOCK) {
                ::close(fd);
                return {nullptr, Outcome::Held};
            }
            // A share without advisory locks: the start goes on, as it did
            // with QLockFile, which takes such a lock where it can and does
            // without it where it cannot.
        }
        if (!same_file(fd, native)) {
            ::close(fd);
            continue;
        }
        const QByteArray text = holder_text();
        if (::ftruncate(fd, 0) == 0) {
            // Only for a person who looks: the lock holds without it.
            [[maybe_unused]] const ssize_t written = ::write(fd, text.constData(), size_t(text.size()));
        }
        return {std::unique_ptr<InstanceLock>(new InstanceLock(fd, path)), Outcome::Locked};
    }
    return {nullptr, Outcome::Failed};
}

InstanceLock::~InstanceLock() {
    // Removed while still held: nobody can take a lock on the old file that
    // another start would not see.
    ::unlink(QFile::encodeName(path_).constData());
    ::close(fd_);
}
