#pragma once

#include <QString>

#include <memory>

// The lock that says one Kalvora runs on a data folder: an advisory lock on
// a file in it, which the system lets go of when the holder ends, also by a
// crash. So a lock left behind is never stale, and taking it needs no write
// to the disk's journal (QLockFile syncs its file, a few milliseconds of every
// start). The file names the holder for whoever looks; it is removed when the
// lock is given back.
class InstanceLock {
public:
    enum class Outcome { Locked, Held, NoPermission, Failed };
    struct Result {
        std::unique_ptr<InstanceLock> lock;  // set when Locked
        Outcome outcome = Outcome::Failed;
    };

    static Result acquire(const QString& path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    bool is_locked() const { return fd_ >= 0; }

private:
    InstanceLock(int fd, const QString& path) : fd_(fd), path_(path) {}
    int fd_;
    QString path_;
};
