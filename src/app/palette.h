// The program's colours, each written once. A colour the Parts name has
// that name: the style table's (TEXT_MAIN, LINE, GLASS_COLOR, DARK_BG,
// NEON_BLUE, the button pairs), the theme table's dark palette (BG_SECONDARY,
// ACCENT_PRIMARY, ...) and the toast kinds'; a colour the Parts only quote
// has a plain descriptive name.
//
// Style sheets name colours as "@NAME" and go through css(), which puts the
// colour in: css("QLabel { color: @TEXT_MAIN; }"). Code that needs one
// colour uses the constant itself.
#pragma once

#include "core/style.h"

#include <QString>

namespace qf::app::palette {

inline constexpr const char* TEXT_MAIN = core::UI.TEXT_MAIN.data();    // #e5e7eb
inline constexpr const char* TEXT_MUTED = core::UI.TEXT_MUTED.data();  // #9ca3af
inline constexpr const char* LINE = core::UI.LINE.data();              // #1f2937, also the neutral button fill
inline constexpr const char* GLASS_COLOR = core::GLASS_COLOR.data();   // #0f172a, cards and panels
inline constexpr const char* DARK_BG = core::DARK_BG.data();           // #020617, also BG_IN
inline constexpr const char* NEON_BLUE = core::NEON_BLUE.data();       // #22d3ee
inline constexpr const char* BTN_NEUTRAL_HOVER = core::UI.BTN_NEUTRAL.hover.data();  // #374151
inline constexpr const char* BTN_DANGER = core::UI.BTN_DANGER.fg.data();             // #b91c1c
inline constexpr const char* BTN_DANGER_HOVER = core::UI.BTN_DANGER.hover.data();    // #7f1d1d
inline constexpr const char* BG_SECONDARY = "#1e293b";                               // bg_secondary, input_bg
inline constexpr const char* BG_TERTIARY = "#334155";                                // bg_tertiary, border_light
inline constexpr const char* TEXT_PRIMARY = "#f1f5f9";                               // text_primary
inline constexpr const char* TEXT_SECONDARY = "#cbd5e1";                             // text_secondary
inline constexpr const char* TEXT_TERTIARY = "#94a3b8";                              // text_tertiary
inline constexpr const char* ACCENT_PRIMARY = "#3b82f6";  // accent_primary, button_primary, toast "info"
inline constexpr const char* ACCENT_SUCCESS = core::UI.BTN_SUCCESS.fg.data();  // #10b981, accent_success
inline constexpr const char* ACCENT_WARNING = "#f59e0b";                       // accent_warning, toast "warning"
inline constexpr const char* ACCENT_ERROR = "#ef4444";  // accent_error, button_danger, toast "error"
inline constexpr const char* ACCENT_INFO = "#06b6d4";   // accent_info
inline constexpr const char* BORDER = "#475569";        // border, input_border
inline constexpr const char* BUTTON_PRIMARY_HOVER = core::UI.BTN_PRIMARY.hover.data();  // #2563eb
inline constexpr const char* BUTTON_SUCCESS_HOVER = core::UI.BTN_SUCCESS.hover.data();  // #059669
inline constexpr const char* BUTTON_DANGER_HOVER = "#dc2626";                           // button_danger_hover
inline constexpr const char* LIGHT_BG_SECONDARY = "#f8fafc";                            // light bg_secondary
inline constexpr const char* LIGHT_BG_TERTIARY = "#e2e8f0";  // light bg_tertiary, border_light
inline constexpr const char* TOAST_SUCCESS = "#22c55e";      // toast "success"
inline constexpr const char* WHITE = "#ffffff";
inline constexpr const char* BLACK = "#000000";
inline constexpr const char* GRAY_500 = "#6b7280";
inline constexpr const char* GRAY_600 = "#4b5563";
inline constexpr const char* GRAY_900 = "#111827";
inline constexpr const char* GRAY_100 = "#f3f4f6";
inline constexpr const char* SLATE_500 = "#64748b";
inline constexpr const char* NIGHT_PANEL = "#0b1220";  // tooltip and panel fill
inline constexpr const char* SKY_400 = "#38bdf8";
inline constexpr const char* SKY_500 = "#0ea5e9";
inline constexpr const char* SKY_600 = "#0284c7";
inline constexpr const char* SKY_700 = "#0369a1";
inline constexpr const char* AMBER_400 = "#fbbf24";
inline constexpr const char* AMBER_600 = "#d97706";
inline constexpr const char* AMBER_900 = "#78350f";
inline constexpr const char* RED_800 = "#991b1b";
inline constexpr const char* RED_300 = "#fca5a5";
inline constexpr const char* VIOLET_500 = "#8b5cf6";
inline constexpr const char* VIOLET_600 = "#7c3aed";
inline constexpr const char* VIOLET_700 = "#6d28d9";
inline constexpr const char* VIOLET_800 = "#5b21b6";
inline constexpr const char* PURPLE_500 = "#a855f7";
inline constexpr const char* ORANGE_500 = "#f97316";
inline constexpr const char* ORANGE_600 = "#ea580c";
inline constexpr const char* ORANGE_900 = "#7c2d12";
inline constexpr const char* ORANGE_100 = "#ffedd5";
inline constexpr const char* ORANGE_200 = "#fed7aa";
inline constexpr const char* INDIGO_500 = "#6366f1";
inline constexpr const char* INDIGO_400 = "#818cf8";
inline constexpr const char* INDIGO_600 = "#4f46e5";
inline constexpr const char* INDIGO_700 = "#4338ca";
inline constexpr const char* NAVY = "#1e3a5f";
inline constexpr const char* BLUE_700 = "#1d4ed8";
inline constexpr const char* BLUE_400 = "#60a5fa";
inline constexpr const char* BLUE_300 = "#93c5fd";
inline constexpr const char* GREEN_600 = "#16a34a";
inline constexpr const char* EMERALD_400 = "#34d399";
inline constexpr const char* NIGHT_ROW = "#0b1525";
inline constexpr const char* NIGHT_WINDOW = "#0a0e1a";
inline constexpr const char* NIGHT_LIST = "#070e1a";
inline constexpr const char* NIGHT_DETAILS = "#070b14";
inline constexpr const char* NIGHT_DEEP = "#050a12";
inline constexpr const char* NIGHT_CARD = "#111a2b";
inline constexpr const char* DEBUG_BAND = "#1a1f2e";
inline constexpr const char* CONSOLE_BG = "#0f1419";
inline constexpr const char* TOOLTIP_TEXT_LIGHT = "#f0f0f0";
inline constexpr const char* TOOLTIP_TEXT_DARK = "#e0e0e0";
inline constexpr const char* TOOLTIP_FILL_LIGHT = "#2b2b2b";
inline constexpr const char* TOOLTIP_FILL_DARK = "#1a1a1a";
inline constexpr const char* TOOLTIP_BORDER_LIGHT = "#404040";
inline constexpr const char* TOOLTIP_BORDER_DARK = "#2a2a2a";
inline constexpr const char* YELLOW_600 = "#ca8a04";
inline constexpr const char* YELLOW_700 = "#a16207";
inline constexpr const char* GRAY70 = "#b3b3b3";  // Tk gray70
inline constexpr const char* GRAY30 = "#4d4d4d";  // Tk gray30
inline constexpr const char* GRAY90 = "#e5e5e5";  // Tk gray90
inline constexpr const char* GRAY13 = "#212121";  // Tk gray13
inline constexpr const char* GRAY20 = "#333333";  // Tk gray20
inline constexpr const char* GRAY80 = "#cccccc";  // Tk gray80
inline constexpr const char* GRAY85 = "#d9d9d9";  // Tk gray85
inline constexpr const char* GRAY75 = "#bfbfbf";  // Tk gray75
inline constexpr const char* GRAY35 = "#595959";  // Tk gray35
inline constexpr const char* EXPIRED_ROW = "#2d0b0b";
inline constexpr const char* TODAY_ROW = "#1c0f00";
inline constexpr const char* SOON_ROW = "#1c1200";
inline constexpr const char* CYAN_700 = "#0e7490";
inline constexpr const char* CYAN_800 = "#0c6280";
inline constexpr const char* CYAN_600 = "#0891b2";
inline constexpr const char* ROSE_600 = "#e11d48";
inline constexpr const char* ROSE_700 = "#be123c";
inline constexpr const char* FUCHSIA_500 = "#d946ef";
inline constexpr const char* FUCHSIA_600 = "#c026d3";
inline constexpr const char* STONE_400 = "#a8a29e";
inline constexpr const char* PINK_500 = "#ec4899";
inline constexpr const char* STONE_900 = "#1c1917";

// ---- Pages, shell, wizards and kit (src/pages, src/app/shell, src/wizards,
// src/app): colours of their own, and other names for a colour above used in
// another role.
inline constexpr const char* BLUE_800 = "#1e40af";
inline constexpr const char* GREEN_700 = "#15803d";
inline constexpr const char* SLATE_50 = LIGHT_BG_SECONDARY;  // #f8fafc, a light text on the dark pages
inline constexpr const char* SLATE_200 = LIGHT_BG_TERTIARY;  // #e2e8f0, a light text or outline
inline constexpr const char* GRAY_700 = BTN_NEUTRAL_HOVER;   // #374151, a dark grey button fill

// ---- Theme manager (src/app/theme_manager.cpp): the translucent shades of
// its dark and light palettes, as the theme table writes them.
inline constexpr const char* DARK_SHADOW = "rgba(0, 0, 0, 0.5)";
inline constexpr const char* DARK_GLASS = "rgba(30, 41, 59, 0.8)";     // BG_SECONDARY at 80 %
inline constexpr const char* DARK_OVERLAY = "rgba(15, 23, 42, 0.95)";  // GLASS_COLOR at 95 %
inline constexpr const char* LIGHT_SHADOW = "rgba(0, 0, 0, 0.1)";
inline constexpr const char* LIGHT_GLASS = "rgba(248, 250, 252, 0.8)";     // LIGHT_BG_SECONDARY at 80 %
inline constexpr const char* LIGHT_OVERLAY = "rgba(255, 255, 255, 0.95)";  // WHITE at 95 %

// ---- vault, analysis, generators, components, widgets ----
// The focus ring of the filled buttons of the analysis windows and the
// dashboard's cards.
inline constexpr const char* FOCUS_RING = LIGHT_BG_TERTIARY;  // #e2e8f0

// The dashboard's own fixed colours (its page, score hero, KPI cards and
// the alerts and audit windows), under the names that page gives them; the
// detail cards use the colours above.
namespace dashboard {
inline constexpr const char* CARD = NIGHT_PANEL;       // #0b1220, cards, capsule, dock, popups
inline constexpr const char* CARD2 = NIGHT_DEEP;       // #050a12, activity canvas
inline constexpr const char* BORDER = NIGHT_CARD;      // #111a2b, card borders, close-button hover
inline constexpr const char* TEXT = TEXT_MAIN;         // #e5e7eb
inline constexpr const char* MUTED = TEXT_MUTED;       // #9ca3af
inline constexpr const char* NEON = SKY_400;           // #38bdf8, hero border, bars, menu highlight
inline constexpr const char* GREEN = TOAST_SUCCESS;    // #22c55e, good states
inline constexpr const char* ORANGE = ACCENT_WARNING;  // #f59e0b, warnings
inline constexpr const char* RED = ACCENT_ERROR;       // #ef4444, locked state, errors
inline constexpr const char* AMBER = AMBER_400;        // #fbbf24, the "medium" band of the vault score
}  // namespace dashboard
// ---- end of vault, analysis, generators, components, widgets ----

}  // namespace qf::app::palette

namespace qf::app {

// `sheet` with every "@NAME" of the palette replaced by its colour (an
// unknown name stays as written).
QString css(const char* sheet);
QString css(const QString& sheet);

}  // namespace qf::app
