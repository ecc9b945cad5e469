/*
 * Serves a one-button confirmation page over HTTP on the loopback interface. open starts the
 * server on a port the system picks and makes a fresh random path id. Each accepted socket's bytes
 * build up in m_received until the headers and the Content-Length body are complete. answer then
 * picks a response by path, method and whether the id in the path matches the pending one. Every
 * response closes its connection, and a POST to the current path clears the id before emitting
 * confirmed.
 */
#include "devdaemon/signinpage.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

using namespace Qt::StringLiterals;

namespace {

// Each byte comes from the system generator, so 16 bytes give a 32-character lowercase hex id.
QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char &byte : raw)
        byte = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

QByteArray page(const QByteArray &title, const QByteArray &content)
{
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width\">"
           "<title>" +
            title +
            "</title><style>body{font-family:sans-serif;background:#101318;color:#F2F4F7;"
            "display:flex;justify-content:center;padding-top:15vh}main{max-width:24em}"
            "button{font-size:1.1em;padding:.6em 2em;border:0;border-radius:.5em;"
            "background:#3B82F6;color:#fff;cursor:pointer}</style></head><body><main>" +
            content + "</main></body></html>\n";
}

// Returns the first Content-Length value, 0 when there is no such header (a bodiless GET) and -1
// when the value is not a non-negative number. Names match case-insensitively, and trimming
// removes the carriage return left by splitting on newlines; "Content-Length: 12" gives 12.
qsizetype contentLength(const QByteArray &headers)
{
    for (const QByteArray &line : headers.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed().toLower() != "content-length")
            continue;
        bool ok = false;
        const qsizetype length = line.mid(colon + 1).trimmed().toLongLong(&ok);
        return ok && length >= 0 ? length : -1;
    }
    return 0;
}

} // namespace

SignInPage::SignInPage(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &SignInPage::onNewConnection);
}

// Port 0 lets the system choose a free port. Once the server is listening, later calls reuse it,
// so every link shares that port.
bool SignInPage::listen()
{
    // Loopback only: the page is for the browser on this machine and nobody else.
    return m_server->isListening() || m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl SignInPage::open()
{
    if (!listen())
        return {};
    // A new id replaces any pending one, so older links answer 410 from then on.
    m_signInId = randomHex(16);
    QUrl url;
    url.setScheme(u"http"_s);
    url.setHost(u"127.0.0.1"_s);
    url.setPort(m_server->serverPort());
    url.setPath(u"/signin/"_s + m_signInId);
    return url;
}

void SignInPage::close()
{
    m_signInId.clear();
}

void SignInPage::onNewConnection()
{
    // Loops because several connections may be waiting per signal; each one gets an empty buffer
    // keyed by its socket.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_received.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRequestBytes(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_received.remove(socket);
            socket->deleteLater();
        });
    }
}

void SignInPage::onRequestBytes(QTcpSocket *socket)
{
    QByteArray &received = m_received[socket];
    received.append(socket->readAll());
    // Checked before any parsing, so a client that never sends the blank line still cannot grow
    // its buffer past maxRequestBytes.
    if (received.size() > maxRequestBytes) {
        respond(socket, 413, "Payload Too Large", page("Too large", "<p>Request too large.</p>"));
        return;
    }
    const qsizetype headerEnd = received.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QByteArray headers = received.left(headerEnd);
    const qsizetype bodyLength = contentLength(headers);
    if (bodyLength < 0) {
        respond(socket, 400, "Bad Request", page("Bad request", "<p>Bad request.</p>"));
        return;
    }
    // The 4 skips the blank-line separator: headers ending at offset 100 with Content-Length 9
    // need 113 bytes before an answer is given.
    if (received.size() < headerEnd + 4 + bodyLength)
        return; // the form body is not complete yet

    // Only the method and path are kept; the request line must have exactly three space-separated
    // parts and an HTTP/1.x version.
    const QList<QByteArray> requestLine = headers.left(headers.indexOf("\r\n")).split(' ');
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
        respond(socket, 400, "Bad Request", page("Bad request", "<p>Bad request.</p>"));
        return;
    }
    answer(socket, { requestLine.at(0), requestLine.at(1) });
}

void SignInPage::answer(QTcpSocket *socket, const Request &request)
{
    const QByteArray prefix = "/signin/";
    if (!request.path.startsWith(prefix)) {
        respond(socket, 404, "Not Found", page("Not found", "<p>Nothing here.</p>"));
        return;
    }
    if (request.method != "GET" && request.method != "POST") {
        respond(socket, 405, "Method Not Allowed", page("Not allowed", "<p>Not allowed.</p>"));
        return;
    }
    const QString signInId = QString::fromLatin1(request.path.mid(prefix.size()));
    // A mismatched id, or any id after close, gets 410; the id is compared against the whole rest
    // of the path after the prefix.
    if (!isPending() || signInId != m_signInId) {
        respond(socket, 410, "Gone",
                page("ToviVPN sign-in",
                     "<h1>Link expired</h1><p>This sign-in link is no longer valid. "
                     "Start the sign-in again from ToviVPN.</p>"));
        return;
    }
    if (request.method == "GET") {
        respond(socket, 200, "OK",
                page("ToviVPN sign-in",
                     "<h1>Sign in to ToviVPN</h1><p>Development daemon: no account is needed, "
                     "confirming signs this computer in.</p><form method=\"post\" action=\"" +
                             request.path +
                             "\"><button type=\"submit\" name=\"confirm\" value=\"1\">"
                             "Confirm</button></form>"));
        return;
    }
    // Clearing before emitting means a handler of confirmed that calls open keeps the fresh id it
    // gets, because this clear has already run.
    close(); // one confirmation per sign-in
    respond(socket, 200, "OK",
            page("ToviVPN sign-in",
                 "<h1>Signed in</h1><p>You can close this page and return to ToviVPN.</p>"));
    emit confirmed();
}

void SignInPage::respond(QTcpSocket *socket, int code, const QByteArray &reason,
                         const QByteArray &body)
{
    QByteArray response = "HTTP/1.1 " + QByteArray::number(code) + ' ' + reason + "\r\n";
    response += "Content-Type: text/html; charset=utf-8\r\n";
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    response += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    response += body;
    // Dropping the buffer and every connection to this object stops further reads and the earlier
    // disconnected handler. deleteLater is connected again directly on the socket, so it is still
    // freed after disconnectFromHost has sent the queued response.
    m_received.remove(socket);
    socket->disconnect(this); // no further bytes of this connection are read
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(response);
    socket->disconnectFromHost();
}
