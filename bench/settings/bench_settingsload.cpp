// What a settings file costs at start: the settings object made over a file of ordinary
// size, over a file of junk far larger than the program ever writes, and, as the baseline
// of that junk, the settings store reading the same file whole (what every start did
// before the size limit). Time and peak memory, as ratios within this one run.
//
//   bench_settingsload [--junk-mb N] [--runs N]

#include "settings/appsettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// The peak resident memory of this process so far, in kilobytes.
qint64 peakKb()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

double elapsedMs(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
            file.write(bytes) == bytes.size();
}

QByteArray junk(qint64 bytes)
{
    QRandomGenerator random(21);
    static const char alphabet[] = "ab=[]/\\@\"\n ,;()#0";
    QByteArray text(bytes, ' ');
    for (char &c : text)
        c = alphabet[random.bounded(int(sizeof alphabet - 1))];
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({ u"junk-mb"_s, u"Size of the junk file in MiB."_s, u"N"_s, u"20"_s });
    parser.addOption({ u"runs"_s, u"Starts measured per file."_s, u"N"_s, u"5"_s });
    parser.process(application);
    const qint64 junkBytes = parser.value(u"junk-mb"_s).toLongLong() * 1024 * 1024;
    const int runs = std::max(1, parser.value(u"runs"_s).toInt());

    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    const QString ordinaryFile = folder.filePath(u"ordinary.conf"_s);
    const QString junkFile = folder.filePath(u"junk.conf"_s);
    // Each start reads a copy in a folder of its own: the settings store keeps files it has
    // read in memory by path, and a real start has nothing cached.
    int startNumber = 0;
    const auto startOver = [&](const QString &copyOf) {
        const QString home = folder.filePath(QString::number(++startNumber));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home);
        const QString path = QSettings(u"Tovi"_s, u"ToviVPN"_s).fileName();
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!copyOf.isEmpty())
            QFile::copy(copyOf, path);
        return path;
    };

    // An ordinary file: the choices and a handful of rules, written by the program itself.
    {
        const QString path = startOver({});
        AppSettings settings;
        settings.setTransport(u"reality"_s);
        for (int rule = 0; rule < 10; ++rule)
            settings.addSplitRule(u"domain"_s, u"site%1.example"_s.arg(rule), u"direct"_s);
        QFile::copy(path, ordinaryFile);
    }
    if (!writeFile(junkFile, "[ui]\ntransport=reality\n" + junk(junkBytes)))
        return 1;

    const qint64 peakBefore = peakKb();
    std::vector<double> ordinary;
    std::vector<double> junkStarts;
    for (int run = 0; run < runs; ++run) {
        startOver(ordinaryFile);
        ordinary.push_back(elapsedMs([] { AppSettings().transport(); }));
        startOver(junkFile);
        junkStarts.push_back(elapsedMs([] { AppSettings().transport(); }));
    }
    const double ordinaryMs = median(ordinary);
    const double junkMs = median(junkStarts);
    const qint64 peakAfterJunkStart = peakKb();

    // The baseline: the store reading the junk whole, as every start did before.
    const QString wholeCopy = startOver(junkFile);
    const double wholeMs = elapsedMs(
            [&wholeCopy] { QSettings(wholeCopy, QSettings::IniFormat).allKeys().size(); });
    const qint64 peakAfterWholeRead = peakKb();

    const double junkGrowthKb = double(peakAfterJunkStart - peakBefore);
    const double wholeGrowthKb = double(peakAfterWholeRead - peakAfterJunkStart);
    out() << u"settings start, ordinary file: median %1 ms"_s.arg(ordinaryMs, 0, 'f', 3)
          << Qt::endl;
    out() << u"settings start, %1 MiB of junk: median %2 ms (%3x the ordinary start), peak "
             "memory +%4 MiB"_s.arg(junkBytes / (1024 * 1024))
                     .arg(junkMs, 0, 'f', 3)
                     .arg(junkMs / ordinaryMs, 0, 'f', 2)
                     .arg(junkGrowthKb / 1024, 0, 'f', 1)
          << Qt::endl;
    out() << u"baseline, the same junk read whole: %1 ms (%2x the ordinary start, %3x the "
             "junk start), peak memory +%4 MiB"_s.arg(wholeMs, 0, 'f', 1)
                     .arg(wholeMs / ordinaryMs, 0, 'f', 0)
                     .arg(wholeMs / junkMs, 0, 'f', 0)
                     .arg(wholeGrowthKb / 1024, 0, 'f', 1)
          << Qt::endl;
    return 0;
}
