/*
 * Lets one running copy per data folder own a local socket named after that folder, so that a
 * later start can ask it to come forward. instance_server_name derives the name from the folder.
 * hand_over_to_running_copy connects to that name, sends the request line and waits for the answer
 * line. InstanceServer listens on the name and, for each exact request, calls bring_forward and
 * then answers.
 */
#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <unistd.h>

namespace {

// Both messages are single lines ending in a newline, so each side can stop reading at the first
// newline.
const QByteArray REQUEST("raise\n");
const QByteArray ANSWER("ok\n");

}  // namespace

QString instance_server_name(const QString& data_folder) {
    const QFileInfo info(data_folder);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath resolves links, so two paths to one folder give one name; it is empty for
    // a folder not yet created, hence the absolute path as fallback.
    const QString folder = canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    const QByteArray hash =
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(20);
    // The user's runtime folder is private to her; the temporary folder is
    // shared, so the name carries the user there.
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) dir = QDir::tempPath();
    return QDir(dir).filePath(QStringLiteral("kalvora-%1-%2").arg(getuid()).arg(QString::fromLatin1(hash)));
}

bool hand_over_to_running_copy(const QString& name, std::chrono::milliseconds wait) {
    const QDeadlineTimer deadline(wait);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(name);
        // Every wait uses the deadline's remaining time, so the whole call stays within `wait`.
        if (socket.waitForConnected(int(deadline.remainingTime()))) {
            socket.write(REQUEST);
            QByteArray answer;
            while (!answer.contains('\n') && socket.waitForReadyRead(int(deadline.remainingTime()))) {
                answer += socket.readAll();
            }
            // A partial answer, an extra byte or silence until the deadline all count as no
            // hand-over.
            return answer == ANSWER;
        }
        // Not listening (yet): the running copy may still be opening its store.
        QThread::msleep(50);
    }
    return false;
}

InstanceServer::InstanceServer(const QString& name, std::function<void()> bring_forward,
                               QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)), bring_forward_(std::move(bring_forward)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Removes a socket file with this name left over, otherwise listen fails on it.
    QLocalServer::removeServer(name);
    if (!server_->listen(name)) return;  // later starts then say that Kalvora runs
    connect(server_, &QLocalServer::newConnection, this, &InstanceServer::answer);
}

bool InstanceServer::listening() const { return server_->isListening(); }

void InstanceServer::answer() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                // Anything longer than the one request is not a start of ours.
                if (socket->bytesAvailable() > REQUEST.size()) socket->abort();
                return;
            }
            // readLine keeps the newline, so it must match REQUEST exactly, newline included.
            if (socket->readLine() != REQUEST) {
                socket->abort();
                return;
            }
            if (bring_forward_) bring_forward_();
            socket->write(ANSWER);
            socket->disconnectFromServer();
        });
    }
}
