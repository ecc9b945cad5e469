/*
 * Mirrors every QColor property of AppSettings into a property map and, on each theme change,
 * animates the map from the colours now shown to the settings' new values. startFade snapshots
 * both ends, the animation drives step, which blends every colour at the same progress and
 * publishes them together, and the finish handler pins the end colours before clearing fading.
 */
#include "settings/palettefade.h"

#include "settings/appsettings.h"

#include <QMetaProperty>

using namespace Qt::StringLiterals;

namespace {

QColor mix(const QColor &from, const QColor &to, double progress)
{
    // Straight (not premultiplied) channels, as a QML colour animation blends them.
    const auto blend = [progress](float a, float b) {
        // At progress 0.25, a channel going from 0.2 to 0.6 becomes 0.2 + 0.4 × 0.25 = 0.3.
        return a + (b - a) * float(progress);
    };
    return QColor::fromRgbF(blend(from.redF(), to.redF()), blend(from.greenF(), to.greenF()),
                            blend(from.blueF(), to.blueF()), blend(from.alphaF(), to.alphaF()));
}

} // namespace

PaletteFade::PaletteFade(AppSettings *settings, QObject *parent)
    : QQmlPropertyMap(this, parent)
    , m_settings(settings)
{
    const QMetaObject *meta = settings->metaObject();
    // Starting at propertyOffset skips the properties of AppSettings' base classes, so only
    // colours declared on AppSettings itself are mirrored.
    for (int index = meta->propertyOffset(); index < meta->propertyCount(); ++index) {
        const QMetaProperty property = meta->property(index);
        if (property.metaType().id() != QMetaType::QColor)
            continue;
        const QString name = QString::fromLatin1(property.name());
        m_names.append(name);
        insert(name, property.read(settings));
    }
    insert(u"fading"_s, false);

    m_fade.setDuration(durationMs);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    m_fade.setEasingCurve(QEasingCurve::Linear);
    connect(&m_fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &progress) { step(progress.toDouble()); });
    connect(&m_fade, &QVariantAnimation::finished, this, [this] {
        // Publishes the exact target colours before fading turns false, whatever progress the last
        // valueChanged carried.
        step(1.0);
        insert(u"fading"_s, false);
    });
    connect(settings, &AppSettings::themeChanged, this, &PaletteFade::startFade);
}

QVariant PaletteFade::updateValue(const QString &key, const QVariant &)
{
    return value(key); // read-only: a document cannot repaint the palette
}

void PaletteFade::startFade()
{
    // A switch in the middle of a fade starts from the colours on screen, so nothing jumps.
    m_fade.stop();
    const QMetaObject *meta = m_settings->metaObject();
    for (const QString &name : std::as_const(m_names)) {
        m_from.insert(name, value(name).value<QColor>());
        m_to.insert(name,
                    meta->property(meta->indexOfProperty(name.toLatin1().constData()))
                            .read(m_settings)
                            .value<QColor>());
    }
    insert(u"fading"_s, true);
    m_fade.start();
}

void PaletteFade::step(double progress)
{
    QVariantHash colours;
    for (const QString &name : std::as_const(m_names))
        colours.insert(name, mix(m_from.value(name), m_to.value(name), progress));
    // One insert of the whole hash updates every colour in the same step rather than one property
    // at a time.
    insert(colours);
}
