/*
 * Checks window centring and the shared style table without a real display. A fake window supplies
 * the screen size and records the geometry it is given, so the arithmetic can be compared exactly.
 * The second test ties the alias constants and the lookups by name to the same table entries.
 */
#include "core/style.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace qf::core;

class FakeWindow : public CenterableWindow {
public:
    void finish_pending_layout() override { ++layouts; }
    ScreenSize screen_size() const override
    {
        if (fail) throw std::runtime_error("no screen");
        return screen;
    }
    void set_geometry(int x_, int y_, int w_, int h_) override
    {
        x = x_;
        y = y_;
        w = w_;
        h = h_;
    }
    ScreenSize screen{1920, 1080};
    bool fail = false;
    int layouts = 0, x = -1, y = -1, w = 0, h = 0;
};

TEST(Style, CenterWindowPlacesOnTheScreen)
{
    FakeWindow win;
    // Half of the free space goes on each side: (1920 - 560) / 2 = 680 and (1080 - 420) / 2 = 330.
    center_window(win, 560, 420);
    EXPECT_EQ(win.layouts, 1);
    EXPECT_EQ(win.x, 680);
    EXPECT_EQ(win.y, 330);
    EXPECT_EQ(win.w, 560);
    EXPECT_EQ(win.h, 420);
    // Odd differences and windows larger than the screen round down.
    EXPECT_EQ(centered_position({1921, 1081}, 560, 420).x, 680);
    // (500 - 561) / 2 is -30.5 and must become -31; plain integer division in C++ would round
    // towards zero and give -30.
    EXPECT_EQ(centered_position({500, 400}, 561, 421).x, -31);
    EXPECT_EQ(centered_position({500, 400}, 561, 421).y, -11);

    FakeWindow broken;
    // The screen query now throws, and centring has to absorb that without moving the window.
    broken.fail = true;
    EXPECT_NO_THROW(center_window(broken, 480, 420));
    EXPECT_EQ(broken.x, -1);  // left where it was
}

TEST(Style, AliasesConstantsAndLookups)
{
    EXPECT_EQ(UI_FONT_H1, UI.H1);
    EXPECT_EQ(H1, UI.H1);
    EXPECT_EQ(FONT_PAGE_TITLE, UI.H1);
    for (const UiFont& f : {UI_FONT_SEC, SEC, FONT_SECTION, FONT_GROUP_TITLE}) EXPECT_EQ(f, UI.SEC);
    for (const UiFont& f : {UI_FONT_LBL, LBL, FONT_LABEL}) EXPECT_EQ(f, UI.LBL);
    for (const UiFont& f : {UI_FONT_HINT, SM, FONT_HINT, FONT_SMALL}) EXPECT_EQ(f, UI.SM);
    EXPECT_EQ(GLASS_INNER, GLASS_COLOR);
    EXPECT_EQ(UI.BG_IN, DARK_BG);
    EXPECT_EQ(UI.BTN_PRIMARY.fg, NEON_BLUE);
    EXPECT_EQ(UI.H1, (UiFont{"Arial", 22, true}));
    EXPECT_FALSE(UI.LBL.bold);

    EXPECT_EQ(ui_get<int>("PAD_X", 0), 10);
    EXPECT_EQ(ui_get<int>("BTN_H", 36), 36);  // not in the table: the reader's fallback
    EXPECT_FALSE(ui_lookup("BTN_H").has_value());
    EXPECT_EQ(ui_get<std::string_view>("TEXT_MUTED", ""), "#9ca3af");
    EXPECT_EQ(ui_get<ButtonColors>("BTN_DANGER", {}).hover, "#7f1d1d");
    EXPECT_EQ(ui_get<UiFont>("XS", {}).size, 10);
}

}  // namespace
