#pragma once

#include <QColor>
#include <QHash>
#include <QQmlPropertyMap>
#include <QVariantAnimation>

class AppSettings;

// The palette as the documents bind to it: one read-only property per colour of
// `AppSettings`, which crossfades to the other theme over 300 ms, linearly, whenever the
// theme changes. Binding here rather than to `appSettings` is what makes every text,
// glyph and surface fade together, without a transition of its own on each property.
// `fading` is true while the crossfade runs, so that controls can hold back their own
// colour transitions meanwhile.
class PaletteFade : public QQmlPropertyMap
{
    Q_OBJECT

public:
    static constexpr int durationMs = 300;

    explicit PaletteFade(AppSettings *settings, QObject *parent = nullptr);

protected:
    QVariant updateValue(const QString &key, const QVariant &input) override;

private:
    void startFade();
    void step(double progress);

    AppSettings *m_settings;
    QStringList m_names; // the colour properties, read from the settings' own meta-object
    QHash<QString, QColor> m_from;
    QHash<QString, QColor> m_to;
    QVariantAnimation m_fade;
};
