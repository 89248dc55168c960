/*
 * Serves the style table by key name and works out where a window sits in the middle of its
 * screen.
 */
#include "core/style.h"

#include <array>
#include <utility>

namespace qf::core {
namespace {

int floor_half(int value)
{
    // Integer division rounds toward zero, so a negative is shifted by one first: -35 gives -(36 /
    // 2) = -18, where -35 / 2 would give -17.
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

}  // namespace

std::optional<UiValue> ui_lookup(std::string_view key)
{
    // A member of UI is found by name only if it has a row here. The array size must equal the row
    // count, because spare slots would hold an empty key.
    static const std::array<std::pair<std::string_view, UiValue>, 23> TABLE = {{
        {"H1", UI.H1},
        {"H2", UI.H2},
        {"SEC", UI.SEC},
        {"LBL", UI.LBL},
        {"SM", UI.SM},
        {"XS", UI.XS},
        {"PAD_X", UI.PAD_X},
        {"PAD_Y", UI.PAD_Y},
        {"CARD_PAD", UI.CARD_PAD},
        {"BTN_PAD", UI.BTN_PAD},
        {"ENTRY_W", UI.ENTRY_W},
        {"ENTRY_W_L", UI.ENTRY_W_L},
        {"BTN_W", UI.BTN_W},
        {"BTN_W_SM", UI.BTN_W_SM},
        {"SLIDER_W", UI.SLIDER_W},
        {"TEXT_MAIN", UI.TEXT_MAIN},
        {"TEXT_MUTED", UI.TEXT_MUTED},
        {"LINE", UI.LINE},
        {"BG_IN", UI.BG_IN},
        {"BTN_PRIMARY", UI.BTN_PRIMARY},
        {"BTN_NEUTRAL", UI.BTN_NEUTRAL},
        {"BTN_SUCCESS", UI.BTN_SUCCESS},
        {"BTN_DANGER", UI.BTN_DANGER},
    }};
    for (const auto& [name, value] : TABLE) {
        if (name == key) {
            return value;
        }
    }
    return std::nullopt;
}

WindowPosition centered_position(ScreenSize screen, int width, int height)
{
    return {floor_half(screen.width - width), floor_half(screen.height - height)};
}

void center_window(CenterableWindow& window, int width, int height) noexcept
{
    try {
        // set_geometry comes last, so a throw from either earlier call leaves the geometry
        // untouched.
        window.finish_pending_layout();
        const WindowPosition pos = centered_position(window.screen_size(), width, height);
        window.set_geometry(pos.x, pos.y, width, height);
    } catch (...) {
        // Placement is cosmetic: the window stays where it was.
    }
}

}  // namespace qf::core
