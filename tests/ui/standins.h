#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// The tray manager's requests, raised by the test.
class TrayManagerStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString version MEMBER version CONSTANT)
    Q_PROPERTY(bool trayAvailable MEMBER trayAvailable NOTIFY trayAvailableChanged)
    Q_PROPERTY(QStringList notifications MEMBER notifications CONSTANT)

public:
    using QObject::QObject;

    QString version = QStringLiteral("0.0.0");
    bool trayAvailable = true;
    QStringList notifications;

    Q_INVOKABLE void notify(const QString &title, const QString &message)
    {
        notifications.append(title + QStringLiteral(": ") + message);
    }
    Q_INVOKABLE int notificationCount() const { return int(notifications.size()); }

signals:
    void trayAvailableChanged();
    void popupRequested(int anchorX, int anchorY);
    void showRequested();
    void quitRequested();
};

// Bait for text that is taken for markup: an image address on a loopback listener that
// counts who connects, and a FIFO that notes (and then lets go of) anyone opening it,
// so a window that reads it shows up here instead of freezing.
class MarkupProbe : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int port READ port CONSTANT)
    Q_PROPERTY(QString fifoUrl READ fifoUrl CONSTANT)

public:
    explicit MarkupProbe(QObject *parent = nullptr)
        : QObject(parent)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_connections;
                socket->deleteLater();
            }
        });
        m_fifoPath = m_folder.filePath(QStringLiteral("image.png"));
        if (::mkfifo(QFile::encodeName(m_fifoPath).constData(), 0600) != 0)
            m_fifoPath.clear();
        m_watcher = std::thread([this] { watchFifo(); });
    }

    ~MarkupProbe() override
    {
        m_stop = true;
        m_watcher.join();
    }

    int port() const { return m_server.serverPort(); }
    QString fifoUrl() const { return QUrl::fromLocalFile(m_fifoPath).toString(); }

    Q_INVOKABLE int connections()
    {
        QCoreApplication::processEvents();
        return m_connections;
    }
    Q_INVOKABLE bool fifoOpened() const { return m_fifoOpened; }

private:
    // Opening the writing end without waiting succeeds only while someone reads.
    void watchFifo()
    {
        const QByteArray path = QFile::encodeName(m_fifoPath);
        while (!m_stop && !path.isEmpty()) {
            const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                m_fifoOpened = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    QTcpServer m_server;
    int m_connections = 0;
    QTemporaryDir m_folder;
    QString m_fifoPath;
    std::atomic_bool m_fifoOpened { false };
    std::atomic_bool m_stop { false };
    std::thread m_watcher;
};
