/*
 * Wraps one local-socket client: incoming bytes are split into lines by the framer and emitted as
 * lineReceived, while outgoing JSON objects go out as compact single lines ending in a newline.
 * Once close, drop or the peer's disconnect sets the stage to Closing, lines that are still framed
 * are no longer emitted.
 */
#include "devdaemon/pipesession.h"

#include <QJsonDocument>
#include <QLocalSocket>

PipeSession::PipeSession(int id, QLocalSocket *socket, QObject *parent)
    : QObject(parent)
    , m_id(id)
    , m_socket(socket)
{
    m_socket->setParent(this);
    connect(m_socket, &QLocalSocket::readyRead, this, &PipeSession::onReadyRead);
    connect(m_socket, &QLocalSocket::disconnected, this, [this] {
        m_stage = Stage::Closing;
        emit closed(this);
    });
}

void PipeSession::send(const QJsonObject &message)
{
    // Sending on a socket that is not connected is skipped silently, so no lineSent is emitted
    // either; lineSent carries the line without its newline.
    if (m_socket->state() != QLocalSocket::ConnectedState)
        return;
    QByteArray line = QJsonDocument(message).toJson(QJsonDocument::Compact);
    emit lineSent(this, line);
    line.append('\n');
    m_socket->write(line);
    m_socket->flush();
}

void PipeSession::sendAndClose(const QJsonObject &message)
{
    send(message);
    close();
}

void PipeSession::close()
{
    m_stage = Stage::Closing;
    // Pending bytes are written before the pipe closes.
    m_socket->disconnectFromServer();
}

void PipeSession::drop()
{
    m_stage = Stage::Closing;
    m_socket->abort();
}

void PipeSession::onReadyRead()
{
    m_framer.feed(m_socket->readAll(), [this](QByteArrayView line) {
        if (m_stage != Stage::Closing)
            emit lineReceived(this, line.toByteArray());
    });
}
