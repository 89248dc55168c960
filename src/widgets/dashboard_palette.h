// The dashboard's own fixed colours (its page, score hero, KPI cards and
// the alerts and audit windows); the detail widgets use the style table's
// card colour and their own.
#pragma once

namespace qf::widgets::palette {

inline constexpr const char* CARD = "#0b1220";
inline constexpr const char* CARD2 = "#050a12";
inline constexpr const char* BORDER = "#111a2b";
inline constexpr const char* TEXT = "#e5e7eb";
inline constexpr const char* MUTED = "#9ca3af";
inline constexpr const char* NEON = "#38bdf8";
inline constexpr const char* GREEN = "#22c55e";
inline constexpr const char* ORANGE = "#f59e0b";
inline constexpr const char* RED = "#ef4444";
// The "medium" band of the vault score.
inline constexpr const char* AMBER = "#fbbf24";

}  // namespace qf::widgets::palette
