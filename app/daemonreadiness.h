#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class PipeClient;

// Whether the daemon has said "ready" on the current connection and the client has taken in
// what it reported since, so that "signed in" and the tunnel state can be believed. Changes
// are announced once the message that caused them has been handled whole.
class DaemonReadiness : public QObject
{
    Q_OBJECT

public:
    // A status report follows "ready" within a round trip; one that changes nothing the
    // client shows raises no signal, so after this long the state counts as known anyway.
    static constexpr int reportGraceMs = 1000;

    explicit DaemonReadiness(const PipeClient &client, QObject *parent = nullptr);

    bool isKnown() const { return m_ready && (m_reported || m_graceOver); }
    QString daemonVersion() const { return m_version; }

signals:
    void changed();

private:
    void announce();

    const PipeClient &m_client;
    QTimer m_announce;
    QTimer m_grace;
    bool m_ready = false;
    bool m_reported = false;
    bool m_graceOver = false;
    QString m_version;
};
