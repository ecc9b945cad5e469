/*
 * Watches standard input with a socket notifier owned by context and passes each chunk it reads to
 * a line framer, which calls onLine for each complete line. The framer is held by shared pointer
 * inside the lambda, so its state carries over between reads.
 */
#include "devdaemon/standardinput.h"

#include "ipc/lineframer.h"

#include <QSocketNotifier>

#include <memory>
#include <unistd.h>

void readStandardInputLines(QObject *context, std::function<void(const QByteArray &)> onLine)
{
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, context);
    auto framer = std::make_shared<LineFramer>();
    QObject::connect(notifier, &QSocketNotifier::activated, context,
                     [notifier, framer, onLine = std::move(onLine)] {
                         char buffer[4096];
                         // Each activation makes one read of at most 4096 bytes. A zero count
                         // means end of input and a negative one a read error; both disable the
                         // notifier.
                         const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
                         if (count <= 0) {
                             // End of input (or /dev/null): keep serving, stop listening.
                             notifier->setEnabled(false);
                             return;
                         }
                         framer->feed(QByteArray(buffer, count), [&onLine](QByteArrayView line) {
                             onLine(line.toByteArray());
                         });
                     });
}
