/*
 * Maps each interface role to a colour for the dark and the light theme from one constant table,
 * one row per role. colour() indexes the table directly by the role's value, so a compile-time
 * check proves that every row sits at its role's index, and adding a role means adding its row in
 * the same place. The chosen rgb and alpha pair becomes a QColor. fontFamily names the text face,
 * and symbolFontFrom picks a symbol face from the families installed.
 */
#include "settings/palette.h"

#include <array>

using namespace Qt::StringLiterals;

namespace Palette {
namespace {

// One table row: an rgb without alpha plus a separate alpha from 0 (transparent) to 255 (opaque)
// for each theme; AccentGlow0, for example, is the accent hue at alpha 0 in both themes.
struct Entry
{
    Role role;
    QRgb darkRgb;
    int darkAlpha;
    QRgb lightRgb;
    int lightAlpha;
};

// clang-format off
constexpr std::array<Entry, size_t(Role::Count)> palette = {{
    // role                     dark      alpha  light     alpha
    {Role::PanelTop,            0x262628, 255,   0xFBFBFC, 255},
    {Role::PanelBot,            0x1C1C1E, 255,   0xECECEE, 255},
    {Role::PanelBorder,         0xFFFFFF, 16,    0x000000, 31},
    {Role::InnerHl,             0xFFFFFF, 14,    0xFFFFFF, 230},
    {Role::Hairline,            0xFFFFFF, 26,    0x000000, 26},
    {Role::Separator,           0xFFFFFF, 33,    0x000000, 26},
    {Role::Module,              0x3A3A3E, 140,   0xFFFFFF, 255},
    {Role::ModuleBorder,        0xFFFFFF, 26,    0x000000, 18},
    {Role::Fg,                  0xFFFFFF, 255,   0x000000, 255},
    {Role::Fg2,                 0xFFFFFF, 140,   0x000000, 128},
    {Role::Fg3,                 0xFFFFFF, 64,    0x000000, 64},
    {Role::Fg4,                 0xFFFFFF, 102,   0x000000, 102},
    {Role::Success,             0x30D158, 255,   0x34C759, 255},
    {Role::Warning,             0xFF9F0A, 255,   0xFF9F0A, 255},
    {Role::Accent,              0x0A84FF, 255,   0x007AFF, 255},
    {Role::AccentHover,         0x2A96FF, 255,   0x0A84FF, 255},
    {Role::AccentTint,          0x0A84FF, 46,    0x007AFF, 31},
    {Role::AccentCard,          0x0A84FF, 26,    0x007AFF, 18},
    {Role::AccentCardBorder,    0x0A84FF, 89,    0x007AFF, 77},
    {Role::AccentGlow,          0x0A84FF, 87,    0x007AFF, 71},
    {Role::AccentGlow0,         0x0A84FF, 0,     0x007AFF, 0},
    {Role::Danger,              0xFF453A, 255,   0xFF3B30, 255},
    {Role::DangerHover,         0xFF635A, 255,   0xFF5950, 255},
    {Role::DangerTint,          0xFF453A, 41,    0xFF3B30, 31},
    {Role::AccentText,          0xFFFFFF, 255,   0xFFFFFF, 255},
    {Role::Hover,               0xFFFFFF, 20,    0x000000, 15},
    {Role::PressHover,          0xFFFFFF, 14,    0x000000, 10},
    {Role::PressActive,         0xFFFFFF, 22,    0x000000, 18},
    {Role::ScrollThumb,         0xFFFFFF, 41,    0x000000, 46},
    {Role::ScrollThumbHover,    0xFFFFFF, 71,    0x000000, 77},
    {Role::SwitchOff,           0x787880, 82,    0x787880, 41},
    {Role::SegTrack,            0x787880, 61,    0x787880, 31},
    {Role::SegSlider,           0xFFFFFF, 41,    0xFFFFFF, 255},
    {Role::SegSliderBorder,     0xFFFFFF, 51,    0x000000, 10},
    {Role::BtnSec,              0xFFFFFF, 20,    0xFFFFFF, 255},
    {Role::BtnSecBorder,        0xFFFFFF, 36,    0x000000, 23},
    {Role::BtnSecHover,         0xFFFFFF, 33,    0x000000, 10},
    {Role::Avatar,              0x3A3A3E, 230,   0x787880, 36},
    {Role::AvatarBorder,        0xFFFFFF, 36,    0x000000, 15},
    {Role::DialTrack,           0xFFFFFF, 26,    0x000000, 20},
    {Role::DialCore,            0x202023, 204,   0xFFFFFF, 184},
    {Role::DialCoreBorder,      0xFFFFFF, 20,    0x000000, 15},
    {Role::Sheen,               0xFFFFFF, 102,   0xFFFFFF, 191},
    {Role::NavTrack,            0x3A3A3E, 140,   0x000000, 13},
    {Role::NavSlider,           0xFFFFFF, 38,    0xFFFFFF, 255},
    {Role::NavSliderBorder,     0xFFFFFF, 51,    0x000000, 10},
    {Role::Scrim,               0x000000, 115,   0x000000, 56},
    {Role::Sheet,               0x2C2C2E, 250,   0xFFFFFF, 255},
    {Role::SheetBorder,         0xFFFFFF, 36,    0x000000, 18},
}};
// clang-format on

constexpr bool eachEntryAtItsRole()
{
    // Walks every row at compile time; if a row were out of order, colour() would silently return
    // another role's colours, so the build stops instead.
    for (size_t i = 0; i < palette.size(); ++i) {
        if (size_t(palette[i].role) != i)
            return false;
    }
    return true;
}
static_assert(eachEntryAtItsRole(), "palette rows must follow the order of Palette::Role");

// QColor::fromRgb ignores the alpha byte of a QRgb, so the alpha is set afterwards; for example
// 0xFFFFFF with 16 gives white at 16/255 opacity, the dark PanelBorder.
QColor withAlpha(QRgb rgb, int alpha)
{
    QColor colour = QColor::fromRgb(rgb);
    colour.setAlpha(alpha);
    return colour;
}

} // namespace

// There is no bounds check: the role must be a real one below Role::Count, and the table size plus
// the static_assert keep rows and roles matched. For example, colour(Role::Fg2, false) gives black
// at alpha 128.
QColor colour(Role role, bool dark)
{
    const Entry &entry = palette[size_t(role)];
    return dark ? withAlpha(entry.darkRgb, entry.darkAlpha)
                : withAlpha(entry.lightRgb, entry.lightAlpha);
}

// The licensed family name; registerBundledFonts maps it to Inter when those faces are not
// bundled, so this one name serves either build.
QString fontFamily()
{
    return u"SF Pro Text"_s;
}

// Returns the first of the three candidates that installedFamilies contains, matched ignoring case
// and tried in the listed order, and spelled as in the candidate list; installed "dejavu sans"
// yields "DejaVu Sans". With none installed, it falls back to the text family.
QString symbolFontFrom(const QStringList &installedFamilies)
{
    const QStringList candidates = { u"Segoe UI Symbol"_s, u"Noto Sans Symbols 2"_s,
                                     u"DejaVu Sans"_s };
    for (const QString &candidate : candidates) {
        if (installedFamilies.contains(candidate, Qt::CaseInsensitive))
            return candidate;
    }
    return fontFamily();
}

} // namespace Palette
