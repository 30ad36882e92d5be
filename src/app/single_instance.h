#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

class QLocalServer;

// A second start on the same data folder hands over to the copy that runs
// there: it asks that copy to bring its window forward and ends. The lock
// file stays the guard against two writers; this is only the courtesy on top.

// The local socket's name for a data folder: the same folder (however it was
// named on the command line) gives the same name, and it belongs to this user.
QString instance_server_name(const QString& data_folder);

// Asks the copy listening on `name` to bring its window forward. True when it
// answered within `wait`; a copy that is still starting may not listen yet,
// so connecting is tried again until then.
bool hand_over_to_running_copy(const QString& name,
                               std::chrono::milliseconds wait = std::chrono::milliseconds(1000));

// Listens on `name` for later starts and calls `bring_forward` for each. Only
// the holder of the data folder's lock may listen: a socket left by a crashed
// copy is removed first.
class InstanceServer : public QObject {
public:
    InstanceServer(const QString& name, std::function<void()> bring_forward,
                   QObject* parent = nullptr);
    bool listening() const;

private:
    void answer();

    QLocalServer* server_;
    std::function<void()> bring_forward_;
};
