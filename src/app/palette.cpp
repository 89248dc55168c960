/*
 * Fills colour values into style sheets, so that a sheet can say @NAME where a colour belongs.
 * css() walks the sheet once from left to right, copies ordinary text, and looks up the name after
 * an at sign in a table that is built once from the palette constants. A name in the table is
 * replaced together with its at sign; anything else stays in the text as written. The table does
 * not change after it is built, so calls to css() share no other state and need no set-up
 * beforehand.
 */
#include "app/palette.h"

#include <QHash>

namespace qf::app {
namespace {

// Maps the bare name, without the at sign, to its colour text. A palette constant can be used in a
// sheet only when it has a row here: without one, css() reports nothing and leaves the @NAME in
// its output. Keys are compared exactly, including case, and must consist of characters that
// name_char() accepts, or css() would cut the name short and miss the row.
const QHash<QString, QString>& colours()
{
    // A function-local static is built on the first call, and the language makes that safe even
    // when two threads arrive together. Later calls only return the reference.
    static const QHash<QString, QString> table = {
        {QStringLiteral("TEXT_MAIN"), QString::fromLatin1(palette::TEXT_MAIN)},
        {QStringLiteral("TEXT_MUTED"), QString::fromLatin1(palette::TEXT_MUTED)},
        {QStringLiteral("LINE"), QString::fromLatin1(palette::LINE)},
        {QStringLiteral("GLASS_COLOR"), QString::fromLatin1(palette::GLASS_COLOR)},
        {QStringLiteral("DARK_BG"), QString::fromLatin1(palette::DARK_BG)},
        {QStringLiteral("NEON_BLUE"), QString::fromLatin1(palette::NEON_BLUE)},
        {QStringLiteral("BTN_NEUTRAL_HOVER"), QString::fromLatin1(palette::BTN_NEUTRAL_HOVER)},
        {QStringLiteral("BTN_DANGER"), QString::fromLatin1(palette::BTN_DANGER)},
        {QStringLiteral("BTN_DANGER_HOVER"), QString::fromLatin1(palette::BTN_DANGER_HOVER)},
        {QStringLiteral("BG_SECONDARY"), QString::fromLatin1(palette::BG_SECONDARY)},
        {QStringLiteral("BG_TERTIARY"), QString::fromLatin1(palette::BG_TERTIARY)},
        {QStringLiteral("TEXT_PRIMARY"), QString::fromLatin1(palette::TEXT_PRIMARY)},
        {QStringLiteral("TEXT_SECONDARY"), QString::fromLatin1(palette::TEXT_SECONDARY)},
        {QStringLiteral("TEXT_TERTIARY"), QString::fromLatin1(palette::TEXT_TERTIARY)},
        {QStringLiteral("ACCENT_PRIMARY"), QString::fromLatin1(palette::ACCENT_PRIMARY)},
        {QStringLiteral("ACCENT_SUCCESS"), QString::fromLatin1(palette::ACCENT_SUCCESS)},
        {QStringLiteral("ACCENT_WARNING"), QString::fromLatin1(palette::ACCENT_WARNING)},
        {QStringLiteral("ACCENT_ERROR"), QString::fromLatin1(palette::ACCENT_ERROR)},
        {QStringLiteral("ACCENT_INFO"), QString::fromLatin1(palette::ACCENT_INFO)},
        {QStringLiteral("BORDER"), QString::fromLatin1(palette::BORDER)},
        {QStringLiteral("BUTTON_PRIMARY_HOVER"), QString::fromLatin1(palette::BUTTON_PRIMARY_HOVER)},
        {QStringLiteral("BUTTON_SUCCESS_HOVER"), QString::fromLatin1(palette::BUTTON_SUCCESS_HOVER)},
        {QStringLiteral("BUTTON_DANGER_HOVER"), QString::fromLatin1(palette::BUTTON_DANGER_HOVER)},
        {QStringLiteral("LIGHT_BG_SECONDARY"), QString::fromLatin1(palette::LIGHT_BG_SECONDARY)},
        {QStringLiteral("LIGHT_BG_TERTIARY"), QString::fromLatin1(palette::LIGHT_BG_TERTIARY)},
        {QStringLiteral("TOAST_SUCCESS"), QString::fromLatin1(palette::TOAST_SUCCESS)},
        {QStringLiteral("WHITE"), QString::fromLatin1(palette::WHITE)},
        {QStringLiteral("BLACK"), QString::fromLatin1(palette::BLACK)},
        {QStringLiteral("GRAY_500"), QString::fromLatin1(palette::GRAY_500)},
        {QStringLiteral("GRAY_600"), QString::fromLatin1(palette::GRAY_600)},
        {QStringLiteral("GRAY_900"), QString::fromLatin1(palette::GRAY_900)},
        {QStringLiteral("GRAY_100"), QString::fromLatin1(palette::GRAY_100)},
        {QStringLiteral("SLATE_500"), QString::fromLatin1(palette::SLATE_500)},
        {QStringLiteral("NIGHT_PANEL"), QString::fromLatin1(palette::NIGHT_PANEL)},
        {QStringLiteral("SKY_400"), QString::fromLatin1(palette::SKY_400)},
        {QStringLiteral("SKY_500"), QString::fromLatin1(palette::SKY_500)},
        {QStringLiteral("SKY_600"), QString::fromLatin1(palette::SKY_600)},
        {QStringLiteral("SKY_700"), QString::fromLatin1(palette::SKY_700)},
        {QStringLiteral("AMBER_400"), QString::fromLatin1(palette::AMBER_400)},
        {QStringLiteral("AMBER_600"), QString::fromLatin1(palette::AMBER_600)},
        {QStringLiteral("AMBER_900"), QString::fromLatin1(palette::AMBER_900)},
        {QStringLiteral("RED_800"), QString::fromLatin1(palette::RED_800)},
        {QStringLiteral("RED_300"), QString::fromLatin1(palette::RED_300)},
        {QStringLiteral("VIOLET_500"), QString::fromLatin1(palette::VIOLET_500)},
        {QStringLiteral("VIOLET_600"), QString::fromLatin1(palette::VIOLET_600)},
        {QStringLiteral("VIOLET_700"), QString::fromLatin1(palette::VIOLET_700)},
        {QStringLiteral("VIOLET_800"), QString::fromLatin1(palette::VIOLET_800)},
        {QStringLiteral("PURPLE_500"), QString::fromLatin1(palette::PURPLE_500)},
        {QStringLiteral("ORANGE_500"), QString::fromLatin1(palette::ORANGE_500)},
        {QStringLiteral("ORANGE_600"), QString::fromLatin1(palette::ORANGE_600)},
        {QStringLiteral("ORANGE_900"), QString::fromLatin1(palette::ORANGE_900)},
        {QStringLiteral("ORANGE_100"), QString::fromLatin1(palette::ORANGE_100)},
        {QStringLiteral("ORANGE_200"), QString::fromLatin1(palette::ORANGE_200)},
        {QStringLiteral("INDIGO_500"), QString::fromLatin1(palette::INDIGO_500)},
        {QStringLiteral("INDIGO_400"), QString::fromLatin1(palette::INDIGO_400)},
        {QStringLiteral("INDIGO_600"), QString::fromLatin1(palette::INDIGO_600)},
        {QStringLiteral("INDIGO_700"), QString::fromLatin1(palette::INDIGO_700)},
        {QStringLiteral("NAVY"), QString::fromLatin1(palette::NAVY)},
        {QStringLiteral("BLUE_700"), QString::fromLatin1(palette::BLUE_700)},
        {QStringLiteral("BLUE_400"), QString::fromLatin1(palette::BLUE_400)},
        {QStringLiteral("BLUE_300"), QString::fromLatin1(palette::BLUE_300)},
        {QStringLiteral("GREEN_600"), QString::fromLatin1(palette::GREEN_600)},
        {QStringLiteral("EMERALD_400"), QString::fromLatin1(palette::EMERALD_400)},
        {QStringLiteral("NIGHT_ROW"), QString::fromLatin1(palette::NIGHT_ROW)},
        {QStringLiteral("NIGHT_WINDOW"), QString::fromLatin1(palette::NIGHT_WINDOW)},
        {QStringLiteral("NIGHT_LIST"), QString::fromLatin1(palette::NIGHT_LIST)},
        {QStringLiteral("NIGHT_DETAILS"), QString::fromLatin1(palette::NIGHT_DETAILS)},
        {QStringLiteral("NIGHT_DEEP"), QString::fromLatin1(palette::NIGHT_DEEP)},
        {QStringLiteral("NIGHT_CARD"), QString::fromLatin1(palette::NIGHT_CARD)},
        {QStringLiteral("DEBUG_BAND"), QString::fromLatin1(palette::DEBUG_BAND)},
        {QStringLiteral("CONSOLE_BG"), QString::fromLatin1(palette::CONSOLE_BG)},
        {QStringLiteral("TOOLTIP_TEXT_LIGHT"), QString::fromLatin1(palette::TOOLTIP_TEXT_LIGHT)},
        {QStringLiteral("TOOLTIP_TEXT_DARK"), QString::fromLatin1(palette::TOOLTIP_TEXT_DARK)},
        {QStringLiteral("TOOLTIP_FILL_LIGHT"), QString::fromLatin1(palette::TOOLTIP_FILL_LIGHT)},
        {QStringLiteral("TOOLTIP_FILL_DARK"), QString::fromLatin1(palette::TOOLTIP_FILL_DARK)},
        {QStringLiteral("TOOLTIP_BORDER_LIGHT"), QString::fromLatin1(palette::TOOLTIP_BORDER_LIGHT)},
        {QStringLiteral("TOOLTIP_BORDER_DARK"), QString::fromLatin1(palette::TOOLTIP_BORDER_DARK)},
        {QStringLiteral("YELLOW_600"), QString::fromLatin1(palette::YELLOW_600)},
        {QStringLiteral("YELLOW_700"), QString::fromLatin1(palette::YELLOW_700)},
        {QStringLiteral("GRAY70"), QString::fromLatin1(palette::GRAY70)},
        {QStringLiteral("GRAY30"), QString::fromLatin1(palette::GRAY30)},
        {QStringLiteral("GRAY90"), QString::fromLatin1(palette::GRAY90)},
        {QStringLiteral("GRAY13"), QString::fromLatin1(palette::GRAY13)},
        {QStringLiteral("GRAY20"), QString::fromLatin1(palette::GRAY20)},
        {QStringLiteral("GRAY80"), QString::fromLatin1(palette::GRAY80)},
        {QStringLiteral("GRAY85"), QString::fromLatin1(palette::GRAY85)},
        {QStringLiteral("GRAY75"), QString::fromLatin1(palette::GRAY75)},
        {QStringLiteral("GRAY35"), QString::fromLatin1(palette::GRAY35)},
        {QStringLiteral("EXPIRED_ROW"), QString::fromLatin1(palette::EXPIRED_ROW)},
        {QStringLiteral("TODAY_ROW"), QString::fromLatin1(palette::TODAY_ROW)},
        {QStringLiteral("SOON_ROW"), QString::fromLatin1(palette::SOON_ROW)},
        {QStringLiteral("CYAN_700"), QString::fromLatin1(palette::CYAN_700)},
        {QStringLiteral("CYAN_800"), QString::fromLatin1(palette::CYAN_800)},
        {QStringLiteral("CYAN_600"), QString::fromLatin1(palette::CYAN_600)},
        {QStringLiteral("ROSE_600"), QString::fromLatin1(palette::ROSE_600)},
        {QStringLiteral("ROSE_700"), QString::fromLatin1(palette::ROSE_700)},
        {QStringLiteral("FUCHSIA_500"), QString::fromLatin1(palette::FUCHSIA_500)},
        {QStringLiteral("FUCHSIA_600"), QString::fromLatin1(palette::FUCHSIA_600)},
        {QStringLiteral("STONE_400"), QString::fromLatin1(palette::STONE_400)},
        {QStringLiteral("PINK_500"), QString::fromLatin1(palette::PINK_500)},
        {QStringLiteral("STONE_900"), QString::fromLatin1(palette::STONE_900)},
        {QStringLiteral("BLUE_800"), QString::fromLatin1(palette::BLUE_800)},
        {QStringLiteral("GREEN_700"), QString::fromLatin1(palette::GREEN_700)},
        {QStringLiteral("SLATE_50"), QString::fromLatin1(palette::SLATE_50)},
        {QStringLiteral("SLATE_200"), QString::fromLatin1(palette::SLATE_200)},
        {QStringLiteral("GRAY_700"), QString::fromLatin1(palette::GRAY_700)},
        // vault, analysis, generators, components, widgets
        {QStringLiteral("FOCUS_RING"), QString::fromLatin1(palette::FOCUS_RING)},
    };
    return table;
}

// Decides where a name ends. Only ASCII capitals, digits and the underscore count, so a semicolon,
// space, hyphen or lower-case letter closes it: "@BORDERpx" reads the name BORDER and leaves "px"
// as text. The underscore matters because GRAY70 and GRAY_700 are separate keys.
bool name_char(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

}  // namespace

// Takes "color: @LINE;" as follows: the at sign is at index 7, `end` runs from 8 to 12, the four
// characters from index 8 give "LINE", and the scan goes on at the semicolon at index 12. An empty
// sheet gives an empty result.
QString css(const QString& sheet)
{
    QString out;
    // Only a first guess at the size: the result grows past it when the colours are longer than
    // the names they replace.
    out.reserve(sheet.size());
    qsizetype i = 0;
    while (i < sheet.size()) {
        const QChar c = sheet[i];
        if (c != u'@') {
            out += c;
            ++i;
            continue;
        }
        // Takes the longest possible run, so a short name is not matched inside a longer one:
        // "@GRAY700" looks up GRAY700, finds no row and stays as it is, although GRAY70 exists.
        // The bound on `end` also lets a name finish at the very end of the sheet.
        qsizetype end = i + 1;
        while (end < sheet.size() && name_char(sheet[end])) ++end;
        // The length leaves out the at sign, hence the - 1. It is 0 when no name character
        // follows. Both calls to colours() refer to the same table, which the comparison with
        // constEnd() depends on.
        const auto found = colours().constFind(sheet.mid(i + 1, end - i - 1));
        // The first test turns down an at sign without a name, as in "@media", where the
        // lower-case m ends the run at once.
        if (end > i + 1 && found != colours().constEnd()) {
            out += *found;
            // Jumps past the whole name. The inserted value goes straight to `out` and is not
            // scanned again, so an at sign inside a colour value would not be expanded.
            i = end;
        } else {
            // Copies just the at sign and moves on by one; the characters after it then pass
            // through the loop as ordinary text. In "@@LINE" the first sign is kept and the second
            // still starts a name that gets replaced.
            out += c;
            ++i;
        }
    }
    return out;
}

// For sheets written as plain literals. The bytes are decoded as UTF-8, so text outside ASCII,
// such as a symbol in a content property, survives; a null pointer becomes an empty sheet. The
// replacing itself is left to the QString overload, so both forms follow the same rules.
QString css(const char* sheet)
{
    return css(QString::fromUtf8(sheet));
}

}  // namespace qf::app
