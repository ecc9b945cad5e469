#include "app/instanceserver.h"

#include "app/instancechannel.h"

#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Callers taken in one turn of the event loop, so that a flood cannot hold the window.
constexpr int acceptsPerTurn = 16;
// How long accepting rests when not even a spare descriptor is left to turn a caller away.
constexpr int restMs = 200;

bool socketAddress(const QString &name, sockaddr_un *address)
{
    const QByteArray path = QFile::encodeName(name);
    *address = {};
    address->sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.constData(), size_t(path.size()));
    return true;
}

// Whether a server answers at the address: a connection is taken or only queued.
bool serverAnswers(const sockaddr_un &address)
{
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0)
        return false;
    const int result =
            ::connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    const bool answers = result == 0 || errno == EAGAIN || errno == EINPROGRESS;
    // Said so that the live one does not take the look for a knock that shows its window.
    if (result == 0)
        ::send(probe, InstanceChannel::quietKnock, std::strlen(InstanceChannel::quietKnock),
               MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close(probe);
    return answers;
}

int openSpare()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

} // namespace

struct InstanceServer::Listener
{
    int descriptor = -1;
    // Held in reserve: when the descriptor table is full it is given up for a moment to
    // accept the waiting caller and close it, so the caller is not left queued for good.
    int spare = -1;
    sockaddr_un address {};
    ino_t entryInode = 0; // the entry this server made, so that only it is ever removed
    dev_t entryDevice = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    QTimer rest;
};

void InstanceServer::DeleteListener::operator()(Listener *listener) const
{
    delete listener;
}

InstanceServer::ListenResult InstanceServer::startListening(const QString &name)
{
    ListenerPointer listener(new Listener);
    if (!socketAddress(name, &listener->address)) {
        qWarning("single-instance server name %ls is empty or too long", qUtf16Printable(name));
        return ListenResult::Failed;
    }
    listener->descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener->descriptor < 0) {
        qWarning("single-instance server: no socket (%s)", std::strerror(errno));
        return ListenResult::Failed;
    }
    const auto *address = reinterpret_cast<const sockaddr *>(&listener->address);
    const auto bindAddress = [&] {
        return ::bind(listener->descriptor, address, sizeof listener->address) == 0;
    };
    bool bound = bindAddress();
    // An entry a crashed instance left behind is replaced; a live one is not touched, nor
    // one that another start made in the meantime.
    for (int attempt = 0; !bound && errno == EADDRINUSE && attempt < 2; ++attempt) {
        if (serverAnswers(listener->address)) {
            ::close(listener->descriptor);
            return ListenResult::TakenByAnother;
        }
        ::unlink(listener->address.sun_path);
        bound = bindAddress();
    }
    struct stat entry
    {
    };
    if (!bound || ::lstat(listener->address.sun_path, &entry) != 0 ||
        ::listen(listener->descriptor, SOMAXCONN) != 0) {
        qWarning("single-instance server cannot listen at %ls (%s)", qUtf16Printable(name),
                 std::strerror(errno));
        if (bound)
            ::unlink(listener->address.sun_path);
        ::close(listener->descriptor);
        return ListenResult::Failed;
    }
    ::chmod(listener->address.sun_path, 0600);
    listener->entryInode = entry.st_ino;
    listener->entryDevice = entry.st_dev;
    listener->spare = openSpare();
    listener->notifier =
            std::make_unique<QSocketNotifier>(listener->descriptor, QSocketNotifier::Read);
    connect(listener->notifier.get(), &QSocketNotifier::activated, this,
            [this] { acceptCallers(); });
    listener->rest.setSingleShot(true);
    listener->rest.setInterval(restMs);
    connect(&listener->rest, &QTimer::timeout, this, [this] {
        if (m_listener)
            m_listener->notifier->setEnabled(true);
    });
    m_listener = std::move(listener);
    return ListenResult::Listening;
}

void InstanceServer::acceptCallers()
{
    // A slot freed since the spare was lost goes to the spare before any caller: without
    // it, a full table would take one caller at a time and hold it until it times out.
    if (m_listener && m_listener->spare < 0)
        m_listener->spare = openSpare();
    for (int taken = 0; m_listener && taken < acceptsPerTurn; ++taken) {
        Listener &listener = *m_listener;
        const int caller =
                ::accept4(listener.descriptor, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (caller >= 0) {
            if (!hasRoom()) {
                ::close(caller);
                continue;
            }
            auto *socket = new QLocalSocket(this);
            if (!socket->setSocketDescriptor(caller)) {
                ::close(caller);
                delete socket;
                continue;
            }
            adopt(socket);
            continue;
        }
        switch (errno) {
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
            continue;
        case EAGAIN:
            return;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            turnOneAway();
            return;
        default: {
            // The listening socket itself is broken: listen anew under the same name.
            const QString name = QFile::decodeName(listener.address.sun_path);
            qWarning("single-instance server failed to accept (%s); listening again",
                     std::strerror(errno));
            // Not from inside the notifier that listening anew replaces.
            listener.notifier->setEnabled(false);
            QTimer::singleShot(0, this, [this, name] { listen(name); });
            return;
        }
        }
    }
}

void InstanceServer::turnOneAway()
{
    Listener &listener = *m_listener;
    if (listener.spare >= 0) {
        ::close(listener.spare);
        const int caller =
                ::accept4(listener.descriptor, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (caller >= 0)
            ::close(caller);
        listener.spare = openSpare();
    }
    // Without a spare the waiting caller stays queued: rest instead of spinning on it.
    if (listener.spare < 0) {
        listener.notifier->setEnabled(false);
        listener.rest.start();
    }
}

void InstanceServer::close()
{
    if (!m_listener)
        return;
    const ListenerPointer listener = std::move(m_listener);
    listener->notifier.reset();
    ::close(listener->descriptor);
    if (listener->spare >= 0)
        ::close(listener->spare);
    // A later instance may already have replaced the entry with its own.
    struct stat entry
    {
    };
    if (::lstat(listener->address.sun_path, &entry) == 0 && entry.st_ino == listener->entryInode &&
        entry.st_dev == listener->entryDevice)
        ::unlink(listener->address.sun_path);
}

bool InstanceServer::isListening() const
{
    return bool(m_listener);
}
