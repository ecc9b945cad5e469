#include "fuzzsupport.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

size_t ByteReader::pick(size_t count)
{
    if (count <= 256)
        return byte() % count;
    if (count <= 65536)
        return word() % count;
    return quad() % count;
}

uint8_t ByteReader::byte()
{
    return atEnd() ? 0 : m_data[m_offset++];
}

uint16_t ByteReader::word()
{
    return uint16_t(byte() | (uint16_t(byte()) << 8));
}

uint64_t ByteReader::quad()
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= uint64_t(byte()) << (8 * i);
    return value;
}

QByteArray ByteReader::bytes(size_t maxLength)
{
    // The length is read before what is left is measured: within one expression the
    // order of the two calls is the compiler's choice.
    const size_t wanted = pick(maxLength + 1);
    const size_t length = std::min(wanted, remaining());
    const QByteArray taken(reinterpret_cast<const char *>(m_data + m_offset), qsizetype(length));
    m_offset += length;
    return taken;
}

QByteArray ByteReader::rest()
{
    const size_t length = remaining();
    const QByteArray taken(reinterpret_cast<const char *>(m_data + m_offset), qsizetype(length));
    m_offset = m_size;
    return taken;
}

namespace FuzzSupport {

namespace {

constexpr rlim_t fileSizeCap = 64 * 1024 * 1024;

QString makeSandbox()
{
    const QString memoryFolder = u"/dev/shm"_s;
    const QString base = QDir(memoryFolder).exists() && QFileInfo(memoryFolder).isWritable()
            ? memoryFolder
            : QDir::tempPath();
    // Removed when the process exits normally (the end of a replay or of a timed run).
    static QTemporaryDir folder(base + u"/tovivpn-fuzz-XXXXXX"_s);
    const QString root = folder.path();
    for (const char *sub : { "home", "home/Desktop", "config", "data", "cache", "runtime",
                             "programdata/ToviVPN", "tmp" })
        QDir(root).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(root + u"/runtime"_s,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const auto point = [&root](const char *variable, const char *sub) {
        qputenv(variable, QFile::encodeName(root + u'/' + QString::fromLatin1(sub)));
    };
    point("HOME", "home");
    point("XDG_CONFIG_HOME", "config");
    point("XDG_DATA_HOME", "data");
    point("XDG_CACHE_HOME", "cache");
    point("XDG_RUNTIME_DIR", "runtime");
    point("PROGRAMDATA", "programdata");
    point("TMPDIR", "tmp");
    point("TOVIVPN_SOCKET", "runtime/tovivpn.sock");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing may reach the session bus or a real browser from here.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");

    struct rlimit limit
    {
        fileSizeCap, fileSizeCap
    };
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_IGN);
    return root;
}

} // namespace

QString sandbox()
{
    static const QString root = makeSandbox();
    return root;
}

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    // Millions of inputs would otherwise print millions of warnings about bad data,
    // which is what the targets feed in; a fatal message still ends the run.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "fatal: %s\n", qPrintable(text));
            std::abort();
        }
    });
    static int argc = 1;
    static char name[] = "tovivpn-fuzz";
    static char *argv[] = { name, nullptr };
    // Kept to the end of the process: destroying it among the static objects at exit
    // would run Qt's clean-up after parts of Qt are gone.
    static QApplication *application = new QApplication(argc, argv);
    Q_UNUSED(application);
    QCoreApplication::setApplicationName(u"ToviVPN"_s);
    QCoreApplication::setOrganizationName(u"Tovi"_s);
}

bool processEvents()
{
    QCoreApplication::sendPostedEvents(nullptr, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
}

} // namespace FuzzSupport
