// The shared look of the dark user interface: the style table UI (fonts,
// paddings, widths, text colours, button colour pairs), the colour
// constants and the font aliases. Fixed values, read by the pages when they
// build their widgets.
//
// The core has no widget toolkit: fonts are plain descriptions that the UI
// turns into QFont, and center_window works on a small window interface
// that the UI implements for its widgets.
#pragma once

#include <optional>
#include <string_view>
#include <variant>

namespace qf::core {

// A font: family, size in points, bold or normal weight.
struct UiFont {
    std::string_view family;
    int size = 0;
    bool bold = false;
    constexpr bool operator==(const UiFont&) const = default;
};

// Fill colours of a button: normal and while the mouse is over it.
struct ButtonColors {
    std::string_view fg;
    std::string_view hover;
    constexpr bool operator==(const ButtonColors&) const = default;
};

inline constexpr std::string_view NEON_BLUE = "#22d3ee";
inline constexpr std::string_view GLASS_COLOR = "#0f172a";
inline constexpr std::string_view GLASS_INNER = GLASS_COLOR;
inline constexpr std::string_view DARK_BG = "#020617";

struct UiTable {
    UiFont H1{"Arial", 22, true};
    UiFont H2{"Arial", 16, true};
    UiFont SEC{"Arial", 13, true};
    UiFont LBL{"Arial", 12, false};
    UiFont SM{"Arial", 11, false};
    UiFont XS{"Arial", 10, false};
    int PAD_X = 10;
    int PAD_Y = 8;
    int CARD_PAD = 10;
    int BTN_PAD = 8;
    int ENTRY_W = 260;
    int ENTRY_W_L = 420;
    int BTN_W = 120;
    int BTN_W_SM = 110;
    int SLIDER_W = 260;
    std::string_view TEXT_MAIN = "#e5e7eb";
    std::string_view TEXT_MUTED = "#9ca3af";
    std::string_view LINE = "#1f2937";
    std::string_view BG_IN = "#020617";
    ButtonColors BTN_PRIMARY{NEON_BLUE, "#2563eb"};
    ButtonColors BTN_NEUTRAL{"#1f2937", "#374151"};
    ButtonColors BTN_SUCCESS{"#10b981", "#059669"};
    ButtonColors BTN_DANGER{"#b91c1c", "#7f1d1d"};
};

// The style table.
inline constexpr UiTable UI{};

// Font aliases.
inline constexpr UiFont UI_FONT_H1 = UI.H1;
inline constexpr UiFont H1 = UI.H1;
inline constexpr UiFont FONT_PAGE_TITLE = UI.H1;
inline constexpr UiFont UI_FONT_SEC = UI.SEC;
inline constexpr UiFont SEC = UI.SEC;
inline constexpr UiFont FONT_SECTION = UI.SEC;
inline constexpr UiFont FONT_GROUP_TITLE = UI.SEC;
inline constexpr UiFont UI_FONT_LBL = UI.LBL;
inline constexpr UiFont LBL = UI.LBL;
inline constexpr UiFont FONT_LABEL = UI.LBL;
inline constexpr UiFont UI_FONT_HINT = UI.SM;
inline constexpr UiFont SM = UI.SM;
inline constexpr UiFont FONT_HINT = UI.SM;
inline constexpr UiFont FONT_SMALL = UI.SM;

// One value of the table looked up by its key name.
using UiValue = std::variant<UiFont, int, std::string_view, ButtonColors>;

// The table's value for a key ("PAD_X", "BTN_PRIMARY", ...), or nothing for
// a key the table lacks (such as "BTN_H").
std::optional<UiValue> ui_lookup(std::string_view key);

// Typed look-up with the reader's own fallback, used only when the key is
// missing (or holds another kind of value).
template <typename T>
T ui_get(std::string_view key, T fallback)
{
    const auto value = ui_lookup(key);
    if (value) {
        if (const T* held = std::get_if<T>(&*value)) {
            return *held;
        }
    }
    return fallback;
}

// Geometry of a screen or a window.
struct ScreenSize {
    int width = 0;
    int height = 0;
};

// What center_window needs of a window; the UI implements it for its
// widgets (finishing the pending layout, reading the screen's size,
// setting the geometry).
class CenterableWindow {
public:
    virtual ~CenterableWindow() = default;
    virtual void finish_pending_layout() = 0;
    virtual ScreenSize screen_size() const = 0;
    virtual void set_geometry(int x, int y, int width, int height) = 0;
};

// Top-left corner that centres a width x height window on the screen:
// half the differences, rounded down.
struct WindowPosition {
    int x = 0;
    int y = 0;
};
WindowPosition centered_position(ScreenSize screen, int width, int height);

// Lets the window finish its pending layout, then gives it width x height
// and centres it on its screen. Any failure is ignored and leaves the
// window where it was.
void center_window(CenterableWindow& window, int width, int height) noexcept;

}  // namespace qf::core
