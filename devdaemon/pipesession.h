#pragma once

#include "ipc/lineframer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>

#include <utility>

class QLocalSocket;

// One client on the daemon's pipe: its socket, its framing and how far its handshake got.
class PipeSession : public QObject
{
    Q_OBJECT

public:
    enum class Stage { AwaitingHandshake, AwaitingReady, Ready, Closing };

    PipeSession(int id, QLocalSocket *socket, QObject *parent = nullptr);

    int id() const { return m_id; }
    Stage stage() const { return m_stage; }
    void setStage(Stage stage) { m_stage = stage; }
    bool isReady() const { return m_stage == Stage::Ready; }

    void send(const QJsonObject &message);
    // Sends a last message, lets it leave, then closes the pipe.
    void sendAndClose(const QJsonObject &message);
    void close();
    // Closes at once, dropping anything unsent, as a crashing daemon would.
    void drop();

    // Lines that arrive between the handshake and "ready" wait here.
    void hold(const QByteArray &line) { m_held.append(line); }
    QList<QByteArray> takeHeld() { return std::exchange(m_held, {}); }

signals:
    void lineReceived(PipeSession *session, const QByteArray &line);
    void lineSent(PipeSession *session, const QByteArray &line);
    void closed(PipeSession *session);

private:
    void onReadyRead();

    int m_id = 0;
    QLocalSocket *m_socket = nullptr;
    LineFramer m_framer;
    Stage m_stage = Stage::AwaitingHandshake;
    QList<QByteArray> m_held;
};
