/*
 * Checks the theme colours and fonts that AppSettings exposes as properties, with init resetting
 * the settings sandbox before each test so a new AppSettings starts in the dark theme. Colour rows
 * name a property by its byte name and read it through QObject::property, so one row checks the
 * dark value, toggles, then checks the light value. A meta-object sweep ties the number of QColor
 * properties to Palette::Role::Count and to the themeChanged signal. The font tests drive
 * Palette::symbolFontFrom with lists of installed families and check that theme toggles leave
 * fonts alone.
 */
#include "settings/appsettings.h"
#include "settings/palette.h"
#include "settingssandbox.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// QColor::fromRgb ignores the alpha byte of a QRgb and sets 255, so the alpha is applied
// afterwards; this lets rows state translucent expectations such as rgba(0x3A3A3E, 140).
QColor rgba(QRgb rgb, int alpha)
{
    QColor colour = QColor::fromRgb(rgb);
    colour.setAlpha(alpha);
    return colour;
}

} // namespace

class TestPalette : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void coloursFollowTheTheme_data();
    void coloursFollowTheTheme();
    void everyColourAnnouncesThroughThemeChanged();
    void glowSwitchesFollowTheTheme();
    void symbolFontIsTheFirstInstalledCandidate_data();
    void symbolFontIsTheFirstInstalledCandidate();
    void fontsAreFixed();

private:
    SettingsSandbox m_sandbox;
};

void TestPalette::initTestCase()
{
    // Checked once: if the sandbox cannot be prepared, no test runs at all.
    QVERIFY(m_sandbox.isValid());
}

void TestPalette::init()
{
    // Every test starts from reset settings, so a theme left toggled by one row does not carry
    // into the next.
    m_sandbox.reset();
}

void TestPalette::coloursFollowTheTheme_data()
{
    // Rows such as warning and accentText give equal dark and light colours, proving those
    // properties do not change with the theme; accentGlow0 proves the alpha of 0 survives in both.
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QColor>("dark");
    QTest::addColumn<QColor>("light");

    QTest::newRow("accent") << "accent"_ba << rgba(0x0A84FF, 255) << rgba(0x007AFF, 255);
    QTest::newRow("accent at zero opacity")
            << "accentGlow0"_ba << rgba(0x0A84FF, 0) << rgba(0x007AFF, 0);
    QTest::newRow("warning is the same in both")
            << "warning"_ba << rgba(0xFF9F0A, 255) << rgba(0xFF9F0A, 255);
    QTest::newRow("text on filled buttons is the same in both")
            << "accentText"_ba << rgba(0xFFFFFF, 255) << rgba(0xFFFFFF, 255);
    QTest::newRow("background top") << "panelTop"_ba << rgba(0x262628, 255) << rgba(0xFBFBFC, 255);
    QTest::newRow("grouped surface") << "module"_ba << rgba(0x3A3A3E, 140) << rgba(0xFFFFFF, 255);
    QTest::newRow("danger") << "danger"_ba << rgba(0xFF453A, 255) << rgba(0xFF3B30, 255);
    QTest::newRow("sheet border") << "sheetBorder"_ba << rgba(0xFFFFFF, 36) << rgba(0x000000, 18);
}

void TestPalette::coloursFollowTheTheme()
{
    QFETCH(QByteArray, property);
    QFETCH(QColor, dark);
    QFETCH(QColor, light);
    AppSettings settings;
    QVERIFY(settings.darkTheme());
    // The spy exists before the toggle, so its count covers exactly that one toggle.
    QSignalSpy themeChanged(&settings, &AppSettings::themeChanged);

    QCOMPARE(settings.property(property).value<QColor>(), dark);
    settings.toggleTheme();

    QCOMPARE(themeChanged.size(), 1);
    QCOMPARE(settings.property(property).value<QColor>(), light);
}

void TestPalette::everyColourAnnouncesThroughThemeChanged()
{
    const AppSettings settings;
    const QMetaObject *meta = settings.metaObject();
    const QMetaMethod themeChanged = QMetaMethod::fromSignal(&AppSettings::themeChanged);
    int colours = 0;
    // Starting at propertyOffset skips QObject's own properties, so only AppSettings' declared
    // properties are walked.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.metaType() != QMetaType::fromType<QColor>())
            continue;
        ++colours;
        // The property name is the failure message, so a failure names the colour that is wrong.
        QVERIFY2(property.notifySignal() == themeChanged, property.name());
        QVERIFY2(property.read(&settings).value<QColor>().isValid(), property.name());
    }
    // Equality with the role count catches both a role added without a property and a colour
    // property added without a role.
    QCOMPARE(colours, int(Palette::Role::Count));
}

void TestPalette::glowSwitchesFollowTheTheme()
{
    AppSettings settings;
    // Dark, light, dark shows both glow flags follow the theme in both directions and come back on
    // when dark returns.
    for (const bool dark : { true, false, true }) {
        settings.setDarkTheme(dark);
        QCOMPARE(settings.ledBloom(), dark);
        QCOMPARE(settings.dialHalo(), dark);
    }
}

void TestPalette::symbolFontIsTheFirstInstalledCandidate_data()
{
    // The expected family is the first candidate, in the palette's own order, that is installed,
    // returned in the candidate's spelling.
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("expected");

    // All three candidates are installed, yet the expected family is the last in this list, so the
    // choice follows candidate order, not the order of the installed list.
    QTest::newRow("all three") << QStringList { u"DejaVu Sans"_s, u"Noto Sans Symbols 2"_s,
                                                u"Segoe UI Symbol"_s }
                               << u"Segoe UI Symbol"_s;
    // The installed name is lower case but the expected one is capitalised, so matching ignores
    // case and returns the candidate's spelling.
    QTest::newRow("only the last, in other letter case")
            << QStringList { u"Arial"_s, u"dejavu sans"_s } << u"DejaVu Sans"_s;
    QTest::newRow("second and third") << QStringList { u"DejaVu Sans"_s, u"Noto Sans Symbols 2"_s }
                                      << u"Noto Sans Symbols 2"_s;
    // With no candidate installed, even when a similarly named family is, the text family is the
    // fallback.
    QTest::newRow("none") << QStringList { u"Arial"_s, u"DejaVu Sans Mono"_s } << u"SF Pro Text"_s;
    QTest::newRow("no fonts at all") << QStringList() << u"SF Pro Text"_s;
}

void TestPalette::symbolFontIsTheFirstInstalledCandidate()
{
    QFETCH(QStringList, installed);
    QFETCH(QString, expected);

    QCOMPARE(Palette::symbolFontFrom(installed), expected);
}

void TestPalette::fontsAreFixed()
{
    // The symbol font is read before the toggle so the test can show the toggle leaves it
    // unchanged.
    AppSettings settings;
    const QString symbolFont = settings.symbolFont();
    settings.toggleTheme();

    QCOMPARE(settings.fontFamily(), u"SF Pro Text"_s);
    QCOMPARE(settings.symbolFont(), symbolFont);
    // Whatever fonts the test machine has, the chosen symbol font must be one of the four names
    // the rows above expect.
    QVERIFY(QStringList({ u"Segoe UI Symbol"_s, u"Noto Sans Symbols 2"_s, u"DejaVu Sans"_s,
                          u"SF Pro Text"_s })
                    .contains(symbolFont));
}

QTEST_MAIN(TestPalette)
#include "tst_palette.moc"
