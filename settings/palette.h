#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

// The interface's colours in a dark and a light variant, and the fonts it draws with.
namespace Palette {

enum class Role {
    PanelTop,
    PanelBot,
    PanelBorder,
    InnerHl,
    Hairline,
    Separator,
    Module,
    ModuleBorder,
    Fg,
    Fg2,
    Fg3,
    Fg4,
    Success,
    Warning,
    Accent,
    AccentHover,
    AccentTint,
    AccentCard,
    AccentCardBorder,
    AccentGlow,
    AccentGlow0,
    Danger,
    DangerHover,
    DangerTint,
    AccentText,
    Hover,
    PressHover,
    PressActive,
    ScrollThumb,
    ScrollThumbHover,
    SwitchOff,
    SegTrack,
    SegSlider,
    SegSliderBorder,
    BtnSec,
    BtnSecBorder,
    BtnSecHover,
    Avatar,
    AvatarBorder,
    DialTrack,
    DialCore,
    DialCoreBorder,
    Sheen,
    NavTrack,
    NavSlider,
    NavSliderBorder,
    Scrim,
    Sheet,
    SheetBorder,
    Count
};

QColor colour(Role role, bool dark);

// The family of the four bundled text faces.
QString fontFamily();

// The first of the symbol font candidates that `installedFamilies` holds, ignoring
// letter case; the text font when none is installed.
QString symbolFontFrom(const QStringList &installedFamilies);

} // namespace Palette
