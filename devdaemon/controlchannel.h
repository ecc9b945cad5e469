#pragma once

#include <QObject>
#include <QString>

class DevDaemon;
class QLocalServer;

// Faults and scenario steps on demand: one text line per request, on a control socket
// beside the pipe or on standard input, answered by one line ("ok", a JSON report, or
// "error: " and a reason).
class ControlChannel : public QObject
{
    Q_OBJECT

public:
    explicit ControlChannel(DevDaemon *daemon, QObject *parent = nullptr);
    ~ControlChannel() override;

    bool listen(const QString &path, QString *error);
    QString execute(const QString &line);

    static QString defaultPath(const QString &socketPath);
    static QString help();

private:
    void onNewConnection();

    DevDaemon *m_daemon = nullptr;
    QLocalServer *m_server = nullptr;
};
