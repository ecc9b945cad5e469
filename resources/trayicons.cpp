// Writes the tray's state icons into a hicolor icon theme folder, so that a status notifier
// host that reads the icon's name finds it: a PNG at each size panels ask for, painted by
// the tray's own code, and a scalable SVG made from the application's artwork.
// Usage: tovivpn-tray-icons ARTWORK_SVG OUTPUT_FOLDER
#include "app/traymanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

const QStringList states = { u"connected"_s, u"connecting"_s, u"failed"_s, u"disconnected"_s };
const QList<int> sizes = { 16, 22, 24, 32, 48 };

// The artwork with the small sizes' layout of the dot: over half the side, cut free of the
// artwork by a clear ring (a mask), in a 256-unit square.
QByteArray scalableIcon(const QByteArray &artwork, const QString &state)
{
    const int open = artwork.indexOf('>', artwork.indexOf("<svg"));
    const int close = artwork.lastIndexOf("</svg>");
    if (open < 0 || close < open)
        return {};
    const double side = 256;
    const double radius = side * 0.56 / 2;
    const double centre = side - radius;
    const double ring = side / 16;
    const QString colour = TrayManager::dotColor(state).name();
    QByteArray svg = artwork.left(open + 1);
    svg += QString::fromLatin1(R"svg(
  <mask id="tray-dot-cut"><rect width="256" height="256" fill="#FFFFFF"/>
    <circle cx="%1" cy="%1" r="%2" fill="#000000"/></mask>
  <g mask="url(#tray-dot-cut)">)svg")
                   .arg(centre)
                   .arg(radius + ring)
                   .toUtf8();
    svg += artwork.mid(open + 1, close - open - 1);
    svg += QString::fromLatin1(R"svg(  </g>
  <circle cx="%1" cy="%1" r="%2" fill="%3"/>
)svg")
                   .arg(centre)
                   .arg(radius)
                   .arg(colour)
                   .toUtf8();
    svg += "</svg>\n";
    return svg;
}

bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 3) {
        QTextStream(stderr) << "usage: tovivpn-tray-icons ARTWORK_SVG OUTPUT_FOLDER\n";
        return 2;
    }
    QFile artworkFile(arguments.at(1));
    if (!artworkFile.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray artwork = artworkFile.readAll();
    const QString folder = arguments.at(2);
    for (const QString &state : states) {
        const QString name = TrayManager::iconNameFor(state);
        for (const int size : sizes) {
            const QString path = u"%1/%2x%2/apps/%3.png"_s.arg(folder).arg(size).arg(name);
            QDir().mkpath(QFileInfo(path).absolutePath());
            if (!TrayManager::paintIconImage(state, size).save(path, "PNG"))
                return 1;
        }
        const QByteArray svg = scalableIcon(artwork, state);
        if (svg.isEmpty() || !write(u"%1/scalable/apps/%2.svg"_s.arg(folder, name), svg))
            return 1;
    }
    return 0;
}
