/*
 * Checks PaletteFade, which mirrors every AppSettings colour by name and crossfades from one
 * theme's colours to the other's when the theme toggles. Tests read it through value(name),
 * compare each colour with the same-named AppSettings property that colourNames lists, and poll
 * its fading flag with QTRY until the crossfade settles. The last two tests treat it as the
 * interface documents see: one tries to write to it from a QML expression, and one scans every QML
 * and JS resource for colours read around it or animated on their own.
 */
#include "settings/appsettings.h"
#include "settings/palettefade.h"
#include "settingssandbox.h"

#include <QDirIterator>
#include <QMetaProperty>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Lists every QColor property AppSettings declares itself, starting at propertyOffset so QObject's
// inherited ones are left out; both the per-colour checks and the document scan use it.
QStringList colourNames()
{
    QStringList names;
    const QMetaObject &meta = AppSettings::staticMetaObject;
    for (int index = meta.propertyOffset(); index < meta.propertyCount(); ++index) {
        if (meta.property(index).metaType().id() == QMetaType::QColor)
            names.append(QString::fromLatin1(meta.property(index).name()));
    }
    return names;
}

QColor settingsColour(const AppSettings &settings, const QString &name)
{
    // property() takes a C string, so the name goes through Latin-1.
    return settings.property(name.toLatin1().constData()).value<QColor>();
}

// True only when value lies strictly inside the range of a and b, in either order, with a 1e-6
// margin so a value at an end does not count: between(0.5, 1.0, 0.0) is true, between(1.0, 1.0,
// 0.0) is false.
bool between(double value, double a, double b)
{
    return value > qMin(a, b) + 1e-6 && value < qMax(a, b) - 1e-6;
}

} // namespace

class TestPaletteFade : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void holdsEveryColourOfTheTheme();
    void crossfadesToTheOtherThemeThroughMixedColours();
    void aSwitchInTheMiddleStartsFromTheColoursOnScreen();
    void documentsCannotRepaintIt();
    void documentsBindColoursOnlyThroughIt();

private:
    SettingsSandbox m_sandbox;
};

void TestPaletteFade::initTestCase()
{
    QVERIFY(m_sandbox.isValid());
}

void TestPaletteFade::init()
{
    m_sandbox.reset(); // dark theme
}

void TestPaletteFade::holdsEveryColourOfTheTheme()
{
    AppSettings settings;
    const PaletteFade colours(&settings);
    const QStringList names = colourNames();
    // One name per palette role, so the loop below covers every colour.
    QCOMPARE(names.size(), int(Palette::Role::Count));
    for (const QString &name : names)
        QCOMPARE(colours.value(name).value<QColor>(), settingsColour(settings, name));
    // Before any toggle nothing is fading.
    QCOMPARE(colours.value(u"fading"_s).toBool(), false);
}

void TestPaletteFade::crossfadesToTheOtherThemeThroughMixedColours()
{
    AppSettings settings;
    PaletteFade colours(&settings);
    const QColor darkText = colours.value(u"fg"_s).value<QColor>();
    QList<QColor> seen;
    // A 10 ms timer samples fg while the crossfade runs, to catch at least one in-between colour
    // on screen.
    QTimer probe;
    probe.setInterval(10);
    connect(&probe, &QTimer::timeout, this,
            [&] { seen.append(colours.value(u"fg"_s).value<QColor>()); });

    settings.toggleTheme();
    // Nothing jumps: right after the switch the old colours are still on screen.
    QCOMPARE(colours.value(u"fg"_s).value<QColor>(), darkText);
    // The fading flag is already set at the moment of the switch, before the first frame.
    QCOMPARE(colours.value(u"fading"_s).toBool(), true);
    probe.start();
    // QTRY keeps the event loop turning, which is what lets both the crossfade and the probe timer
    // run; the crossfade must end within five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!colours.value(u"fading"_s).toBool(), 5000);
    probe.stop();

    // Once settled, every colour equals the new theme's settings value.
    for (const QString &name : colourNames())
        QCOMPARE(colours.value(name).value<QColor>(), settingsColour(settings, name));
    // Mixed means a red component strictly between the dark text's and 0.0, 0.0 being taken as the
    // light text's red component.
    const bool mixed = std::any_of(seen.cbegin(), seen.cend(), [&](const QColor &colour) {
        return between(colour.redF(), darkText.redF(), 0.0);
    });
    QVERIFY2(mixed, "no colour between the two themes was ever shown");
}

void TestPaletteFade::aSwitchInTheMiddleStartsFromTheColoursOnScreen()
{
    AppSettings settings;
    PaletteFade colours(&settings);
    settings.toggleTheme();
    // Waits until fg is partway, its red strictly between 1.0 and 0.0, so the second toggle comes
    // mid-crossfade.
    QTRY_VERIFY_WITH_TIMEOUT(between(colours.value(u"fg"_s).value<QColor>().redF(), 1.0, 0.0),
                             5000);
    const QColor halfway = colours.value(u"fg"_s).value<QColor>();

    settings.toggleTheme();
    // The toggle back must not jump: right after it, fg is still the colour that was on screen
    // halfway.
    QCOMPARE(colours.value(u"fg"_s).value<QColor>(), halfway);
    QTRY_VERIFY_WITH_TIMEOUT(!colours.value(u"fading"_s).toBool(), 5000);
    // The crossfade ends on the settings' fg, which is the dark one again.
    QCOMPARE(colours.value(u"fg"_s).value<QColor>(), settingsColour(settings, u"fg"_s));
}

void TestPaletteFade::documentsCannotRepaintIt()
{
    AppSettings settings;
    PaletteFade colours(&settings);
    QQmlEngine engine;
    // The fade is exposed to the engine under the name colors, as documents reach it.
    engine.rootContext()->setContextProperty(u"colors"_s, &colours);
    QQmlExpression write(engine.rootContext(), nullptr, u"colors.fg = 'red'"_s);
    write.evaluate();
    // Whatever the evaluation reports, the stored fg must still equal the settings' fg.
    QCOMPARE(colours.value(u"fg"_s).value<QColor>(), settingsColour(settings, u"fg"_s));
}

// A document that read a colour straight from the settings would switch it in one frame
// while the rest of the window crossfades; one with a colour transition that does not
// stand aside during the crossfade would trail behind it.
void TestPaletteFade::documentsBindColoursOnlyThroughIt()
{
    // Captures the member after appSettings., so appSettings.fg yields fg and fails, while members
    // that are not colours pass.
    const QRegularExpression direct(u"appSettings\\.(\\w+)"_s);
    // Matches a Behavior on any property ending in color or Color, up to its first closing brace,
    // so the disabling condition must appear before any nested block closes.
    const QRegularExpression ownTransition(u"Behavior on [\\w.]*[cC]olor\\s*\\{[^}]*"_s);
    const QStringList names = colourNames();
    int documents = 0;
    // Walks the compiled-in resources of the interface, subdirectories included.
    QDirIterator it(u":/qt/qml/com/tovivpn"_s, { u"*.qml"_s, u"*.js"_s }, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        ++documents;
        for (auto match = direct.globalMatch(text); match.hasNext();) {
            const QString name = match.next().captured(1);
            QVERIFY2(!names.contains(name),
                     qPrintable(file.fileName() + u": appSettings."_s + name));
        }
        // A colour transition of its own would chase every step of the crossfade.
        for (auto match = ownTransition.globalMatch(text); match.hasNext();) {
            const QString behaviour = match.next().captured(0);
            QVERIFY2(behaviour.contains(u"!colors.fading"_s),
                     qPrintable(file.fileName() + u": "_s + behaviour.simplified()));
        }
    }
    // More than 20 documents proves the scan reached the interface; a wrong resource path would
    // find none and pass every check without testing anything.
    QVERIFY(documents > 20);
}

QTEST_MAIN(TestPaletteFade)

#include "tst_palettefade.moc"
