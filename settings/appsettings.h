/*
 * Exposes the user's choices and the theme-dependent look to the interface as Qt properties, each
 * paired with a change signal so that bindings re-read it. Every colour getter goes through
 * colour(), which asks Palette for that role in the current theme. Changing m_darkTheme and
 * emitting themeChanged therefore refreshes every colour binding at once, along with ledBloom and
 * dialHalo. Choices persist through m_store, the object openStore() returns; its Unix version
 * returns null when the settings file fails its checks, which leaves isPersistent() false. Split
 * rules are held as one QVariantList, exposed together with their count under a single signal.
 */
#pragma once

#include "settings/palette.h"

#include <QColor>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

// The user's choices, kept in the per-user settings store and written through on every
// change, together with the palette, the fonts and the words the interface shows in the
// chosen theme and language.
class AppSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool darkTheme READ darkTheme WRITE setDarkTheme NOTIFY themeChanged)
    Q_PROPERTY(bool autostart READ autostart WRITE setAutostart NOTIFY autostartChanged)
    Q_PROPERTY(bool connectAtStart READ connectAtStart WRITE setConnectAtStart NOTIFY
                       connectAtStartChanged)
    Q_PROPERTY(bool whitelist READ whitelist WRITE setWhitelist NOTIFY whitelistChanged)
    Q_PROPERTY(bool games READ games WRITE setGames NOTIFY gamesChanged)
    Q_PROPERTY(QString transport READ transport WRITE setTransport NOTIFY transportChanged)
    Q_PROPERTY(QString splitDefaultRoute READ splitDefaultRoute WRITE setSplitDefaultRoute NOTIFY
                       splitDefaultRouteChanged)
    Q_PROPERTY(QVariantList splitRules READ splitRules NOTIFY splitRulesChanged)
    Q_PROPERTY(int splitRuleCount READ splitRuleCount NOTIFY splitRulesChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(QVariantMap t READ t NOTIFY languageChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QColor panelTop READ panelTop NOTIFY themeChanged)
    Q_PROPERTY(QColor panelBot READ panelBot NOTIFY themeChanged)
    Q_PROPERTY(QColor panelBorder READ panelBorder NOTIFY themeChanged)
    Q_PROPERTY(QColor innerHl READ innerHl NOTIFY themeChanged)
    Q_PROPERTY(QColor hairline READ hairline NOTIFY themeChanged)
    Q_PROPERTY(QColor separator READ separator NOTIFY themeChanged)
    Q_PROPERTY(QColor module READ module NOTIFY themeChanged)
    Q_PROPERTY(QColor moduleBorder READ moduleBorder NOTIFY themeChanged)
    Q_PROPERTY(QColor fg READ fg NOTIFY themeChanged)
    Q_PROPERTY(QColor fg2 READ fg2 NOTIFY themeChanged)
    Q_PROPERTY(QColor fg3 READ fg3 NOTIFY themeChanged)
    Q_PROPERTY(QColor fg4 READ fg4 NOTIFY themeChanged)
    Q_PROPERTY(QColor success READ success NOTIFY themeChanged)
    Q_PROPERTY(QColor warning READ warning NOTIFY themeChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY themeChanged)
    Q_PROPERTY(QColor accentHover READ accentHover NOTIFY themeChanged)
    Q_PROPERTY(QColor accentTint READ accentTint NOTIFY themeChanged)
    Q_PROPERTY(QColor accentCard READ accentCard NOTIFY themeChanged)
    Q_PROPERTY(QColor accentCardBorder READ accentCardBorder NOTIFY themeChanged)
    Q_PROPERTY(QColor accentGlow READ accentGlow NOTIFY themeChanged)
    Q_PROPERTY(QColor accentGlow0 READ accentGlow0 NOTIFY themeChanged)
    Q_PROPERTY(QColor danger READ danger NOTIFY themeChanged)
    Q_PROPERTY(QColor dangerHover READ dangerHover NOTIFY themeChanged)
    Q_PROPERTY(QColor dangerTint READ dangerTint NOTIFY themeChanged)
    Q_PROPERTY(QColor accentText READ accentText NOTIFY themeChanged)
    Q_PROPERTY(QColor hover READ hover NOTIFY themeChanged)
    Q_PROPERTY(QColor pressHover READ pressHover NOTIFY themeChanged)
    Q_PROPERTY(QColor pressActive READ pressActive NOTIFY themeChanged)
    Q_PROPERTY(QColor scrollThumb READ scrollThumb NOTIFY themeChanged)
    Q_PROPERTY(QColor scrollThumbHover READ scrollThumbHover NOTIFY themeChanged)
    Q_PROPERTY(QColor switchOff READ switchOff NOTIFY themeChanged)
    Q_PROPERTY(QColor segTrack READ segTrack NOTIFY themeChanged)
    Q_PROPERTY(QColor segSlider READ segSlider NOTIFY themeChanged)
    Q_PROPERTY(QColor segSliderBorder READ segSliderBorder NOTIFY themeChanged)
    Q_PROPERTY(QColor btnSec READ btnSec NOTIFY themeChanged)
    Q_PROPERTY(QColor btnSecBorder READ btnSecBorder NOTIFY themeChanged)
    Q_PROPERTY(QColor btnSecHover READ btnSecHover NOTIFY themeChanged)
    Q_PROPERTY(QColor avatar READ avatar NOTIFY themeChanged)
    Q_PROPERTY(QColor avatarBorder READ avatarBorder NOTIFY themeChanged)
    Q_PROPERTY(QColor dialTrack READ dialTrack NOTIFY themeChanged)
    Q_PROPERTY(QColor dialCore READ dialCore NOTIFY themeChanged)
    Q_PROPERTY(QColor dialCoreBorder READ dialCoreBorder NOTIFY themeChanged)
    Q_PROPERTY(QColor sheen READ sheen NOTIFY themeChanged)
    Q_PROPERTY(QColor navTrack READ navTrack NOTIFY themeChanged)
    Q_PROPERTY(QColor navSlider READ navSlider NOTIFY themeChanged)
    Q_PROPERTY(QColor navSliderBorder READ navSliderBorder NOTIFY themeChanged)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY themeChanged)
    Q_PROPERTY(QColor sheet READ sheet NOTIFY themeChanged)
    Q_PROPERTY(QColor sheetBorder READ sheetBorder NOTIFY themeChanged)
    Q_PROPERTY(bool ledBloom READ ledBloom NOTIFY themeChanged)
    Q_PROPERTY(bool dialHalo READ dialHalo NOTIFY themeChanged)
    Q_PROPERTY(QString symbolFont READ symbolFont CONSTANT)

public:
    // A settings file larger than this is not one the program wrote (a thousand split rules
    // take about half of it): it is left as it is and not read.
    static constexpr qint64 maxStoreBytes = 1024 * 1024;

    // The parent follows QObject ownership: a parent that is given deletes this object along with
    // itself.
    explicit AppSettings(QObject *parent = nullptr);
    ~AppSettings() override;

    // Whether choices are written to the settings store; when the store cannot be used
    // safely they last until the program ends.
    bool isPersistent() const { return m_store != nullptr; }

    // This flag also switches every colour getter below, plus ledBloom and dialHalo: true selects
    // the dark column of the palette table, false the light one.
    bool darkTheme() const { return m_darkTheme; }
    bool autostart() const { return m_autostart; }
    bool connectAtStart() const { return m_connectAtStart; }
    bool whitelist() const { return m_whitelist; }
    bool games() const { return m_games; }
    QString transport() const { return m_transport; }
    QString splitDefaultRoute() const { return m_splitDefaultRoute; }
    // Returned by value as one list of QVariants, so a binding sees the rules only as a whole, and
    // any change to them is announced through splitRulesChanged.
    QVariantList splitRules() const { return m_splitRules; }
    // Narrows the list's size to int for the property system; it shares splitRulesChanged with
    // splitRules, so the count and the list refresh together.
    int splitRuleCount() const { return int(m_splitRules.size()); }
    QString language() const { return m_language; }

    // The interface words for the current language as a string-keyed map; it is announced through
    // languageChanged, like language itself, so switching the language refreshes every bound
    // string.
    QVariantMap t() const;

    // Always the one family name from Palette, which is why the property is CONSTANT; when the
    // licensed faces are not bundled, registerBundledFonts substitutes the open faces under this
    // same name.
    QString fontFamily() const { return Palette::fontFamily(); }
    // Each colour getter from here on hands its role to colour(), so its value follows
    // m_darkTheme; for example accent() gives opaque 0x0A84FF in the dark theme and opaque
    // 0x007AFF in the light one.
    QColor panelTop() const { return colour(Palette::Role::PanelTop); }
    QColor panelBot() const { return colour(Palette::Role::PanelBot); }
    QColor panelBorder() const { return colour(Palette::Role::PanelBorder); }
    QColor innerHl() const { return colour(Palette::Role::InnerHl); }
    QColor hairline() const { return colour(Palette::Role::Hairline); }
    QColor separator() const { return colour(Palette::Role::Separator); }
    QColor module() const { return colour(Palette::Role::Module); }
    QColor moduleBorder() const { return colour(Palette::Role::ModuleBorder); }
    QColor fg() const { return colour(Palette::Role::Fg); }
    QColor fg2() const { return colour(Palette::Role::Fg2); }
    QColor fg3() const { return colour(Palette::Role::Fg3); }
    QColor fg4() const { return colour(Palette::Role::Fg4); }
    QColor success() const { return colour(Palette::Role::Success); }
    QColor warning() const { return colour(Palette::Role::Warning); }
    QColor accent() const { return colour(Palette::Role::Accent); }
    QColor accentHover() const { return colour(Palette::Role::AccentHover); }
    QColor accentTint() const { return colour(Palette::Role::AccentTint); }
    QColor accentCard() const { return colour(Palette::Role::AccentCard); }
    QColor accentCardBorder() const { return colour(Palette::Role::AccentCardBorder); }
    QColor accentGlow() const { return colour(Palette::Role::AccentGlow); }
    QColor accentGlow0() const { return colour(Palette::Role::AccentGlow0); }
    QColor danger() const { return colour(Palette::Role::Danger); }
    QColor dangerHover() const { return colour(Palette::Role::DangerHover); }
    QColor dangerTint() const { return colour(Palette::Role::DangerTint); }
    QColor accentText() const { return colour(Palette::Role::AccentText); }
    QColor hover() const { return colour(Palette::Role::Hover); }
    QColor pressHover() const { return colour(Palette::Role::PressHover); }
    QColor pressActive() const { return colour(Palette::Role::PressActive); }
    QColor scrollThumb() const { return colour(Palette::Role::ScrollThumb); }
    QColor scrollThumbHover() const { return colour(Palette::Role::ScrollThumbHover); }
    QColor switchOff() const { return colour(Palette::Role::SwitchOff); }
    QColor segTrack() const { return colour(Palette::Role::SegTrack); }
    QColor segSlider() const { return colour(Palette::Role::SegSlider); }
    QColor segSliderBorder() const { return colour(Palette::Role::SegSliderBorder); }
    QColor btnSec() const { return colour(Palette::Role::BtnSec); }
    QColor btnSecBorder() const { return colour(Palette::Role::BtnSecBorder); }
    QColor btnSecHover() const { return colour(Palette::Role::BtnSecHover); }
    QColor avatar() const { return colour(Palette::Role::Avatar); }
    QColor avatarBorder() const { return colour(Palette::Role::AvatarBorder); }
    QColor dialTrack() const { return colour(Palette::Role::DialTrack); }
    QColor dialCore() const { return colour(Palette::Role::DialCore); }
    QColor dialCoreBorder() const { return colour(Palette::Role::DialCoreBorder); }
    QColor sheen() const { return colour(Palette::Role::Sheen); }
    QColor navTrack() const { return colour(Palette::Role::NavTrack); }
    QColor navSlider() const { return colour(Palette::Role::NavSlider); }
    QColor navSliderBorder() const { return colour(Palette::Role::NavSliderBorder); }
    QColor scrim() const { return colour(Palette::Role::Scrim); }
    QColor sheet() const { return colour(Palette::Role::Sheet); }
    QColor sheetBorder() const { return colour(Palette::Role::SheetBorder); }
    // Both glow effects are on only in the dark theme; they read the flag directly rather than the
    // palette table, and they share themeChanged with the colours.
    bool ledBloom() const { return m_darkTheme; }
    bool dialHalo() const { return m_darkTheme; }
    // Declared CONSTANT, so bindings read it once and never expect it to change.
    QString symbolFont() const;

    // Flipping the theme is what re-colours the interface, because every colour property and both
    // effect flags announce themselves through themeChanged.
    Q_INVOKABLE void setDarkTheme(bool dark);
    Q_INVOKABLE void toggleTheme();
    Q_INVOKABLE void setAutostart(bool enabled);
    Q_INVOKABLE void setConnectAtStart(bool enabled);
    Q_INVOKABLE void setWhitelist(bool enabled);
    Q_INVOKABLE void setGames(bool enabled);
    Q_INVOKABLE void setTransport(const QString &transport);
    Q_INVOKABLE void setSplitDefaultRoute(const QString &route);
    // False when the value is blank or the same target already has a rule.
    Q_INVOKABLE bool addSplitRule(const QString &type, const QString &value, const QString &route);
    // Rules are addressed by an id string rather than by their position in splitRules.
    Q_INVOKABLE void removeSplitRule(const QString &id);
    Q_INVOKABLE void setSplitRuleRoute(const QString &id, const QString &route);
    // Language and the t() map share languageChanged, so a binding to either one updates after
    // this call.
    Q_INVOKABLE void setLanguage(const QString &language);

signals:
    // One signal for the theme flag, every colour property, ledBloom and dialHalo, so a single
    // emission refreshes all of them.
    void themeChanged();
    void autostartChanged();
    void connectAtStartChanged();
    void whitelistChanged();
    void gamesChanged();
    void transportChanged();
    void splitDefaultRouteChanged();
    // Notifies both splitRules and splitRuleCount.
    void splitRulesChanged();
    // Notifies both language and t.
    void languageChanged();

private:
    // The single path from a role to a colour: Palette indexes its table by the role and picks the
    // dark or light column from m_darkTheme. For example, Scrim is black at alpha 115 in the dark
    // theme and at alpha 56 in the light one.
    QColor colour(Palette::Role role) const { return Palette::colour(role, m_darkTheme); }

    // The per-user store, or none when it is refused (platform file).
    static std::unique_ptr<QSettings> openStore();

    // The fallback defaults to an invalid QVariant when a caller gives none.
    QVariant stored(const QString &key, const QVariant &fallback = {}) const;
    void store(const QString &key, const QVariant &value);
    QVariantList storedRules() const;
    void storeRules();

    // Null when openStore() refused the store, which is exactly what isPersistent() reports; it is
    // owned here and released together with this object.
    std::unique_ptr<QSettings> m_store;
    // The value before anything else is set is the dark theme, so the first colours read come from
    // the dark column.
    bool m_darkTheme = true;
    bool m_autostart = false;
    bool m_connectAtStart = false;
    bool m_whitelist = false;
    bool m_games = false;
    QString m_transport;
    QString m_splitDefaultRoute;
    // The list behind both splitRules and splitRuleCount.
    QVariantList m_splitRules;
    QString m_language;
};
