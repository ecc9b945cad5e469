/*
 * Derives isKnown from the client's signals: versionReceived starts readiness and the grace timer,
 * the reports that follow mark it reported, and a closed connection ends it. Every change goes
 * through a zero-interval single-shot timer, so several signals from one message give one changed
 * signal.
 */
#include "app/daemonreadiness.h"

#include "ipc/pipeclient.h"

DaemonReadiness::DaemonReadiness(const PipeClient &client, QObject *parent)
    : QObject(parent)
    , m_client(client)
{
    // Queued, so that a report which flips several properties is judged as a whole.
    m_announce.setSingleShot(true);
    m_announce.setInterval(0);
    connect(&m_announce, &QTimer::timeout, this, &DaemonReadiness::changed);
    m_grace.setSingleShot(true);
    m_grace.setInterval(reportGraceMs);
    connect(&m_grace, &QTimer::timeout, this, [this] {
        m_graceOver = true;
        announce();
    });

    connect(&client, &PipeClient::versionReceived, this, [this](const QString &version) {
        m_version = version;
        if (!m_ready) {
            // Only the first version on a connection resets reported and starts the grace period;
            // a repeated version leaves them as they are.
            m_ready = true;
            m_reported = false;
            m_graceOver = false;
            m_grace.start();
        }
        announce();
    });
    const auto reported = [this] {
        // Reports that arrive before ready do not count.
        if (m_ready)
            m_reported = true;
        announce();
    };
    connect(&client, &PipeClient::authenticatedChanged, this, reported);
    connect(&client, &PipeClient::vpnStateChanged, this, reported);
    connect(&client, &PipeClient::trafficChanged, this, reported);
    connect(&client, &PipeClient::statusChanged, this, [this] {
        // A daemon's refusal shows only here; a dropped pipe ends readiness.
        if (m_client.connectionStage() == PipeClient::Stage::Closed) {
            m_ready = false;
            m_grace.stop();
        }
        announce();
    });
}

void DaemonReadiness::announce()
{
    m_announce.start();
}
