#include "app/releasewhenhidden.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

using namespace Qt::StringLiterals;

void ReleaseWhenHidden::trimHeap()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// A software renderer (llvmpipe) compiles its shaders with LLVM, and even a window never
// shown has the driver set up a context; either leaves tens of megabytes of the driver's
// and the compiler's code resident for as long as the process lives. Nothing runs that
// code while no window is shown: let go of its pages, which come back from the page cache
// on the next frame. Only the driver's code is touched, and only mappings that hold
// nothing but the file's own bytes (executable, not writable, no private copies), so
// dropping their pages loses nothing.
void ReleaseWhenHidden::releaseDriverCode()
{
#ifdef Q_OS_LINUX
    QFile smaps(u"/proc/self/smaps"_s);
    if (!smaps.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    const QList<QByteArray> lines = smaps.readAll().split('\n');
    struct Range
    {
        quintptr start = 0;
        quintptr end = 0;
    };
    Range candidate;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.isEmpty())
            continue;
        if (fields.at(0).contains('-')) {
            // "start-end perms offset device inode path" opens each mapping's block.
            candidate = {};
            if (fields.size() < 6 || fields.at(1) != "r-xp")
                continue;
            const QByteArray &path = fields.at(5);
            const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
            if (!name.startsWith("libLLVM") && !name.contains("_dri.so"))
                continue;
            const QList<QByteArray> range = fields.at(0).split('-');
            bool startOk = false;
            bool endOk = false;
            const quintptr start = range.value(0).toULongLong(&startOk, 16);
            const quintptr end = range.value(1).toULongLong(&endOk, 16);
            if (startOk && endOk && end > start)
                candidate = { start, end };
        } else if (candidate.end != 0 && fields.at(0) == "Private_Dirty:") {
            // The block's last word on the mapping that matters here.
            if (fields.value(1) == "0")
                madvise(reinterpret_cast<void *>(candidate.start), candidate.end - candidate.start,
                        MADV_DONTNEED);
            candidate = {};
        }
    }
#endif
}
