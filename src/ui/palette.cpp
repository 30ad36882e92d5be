/*
 * Gives each subject a background, border and text colour. Deutsch and Mathe get fixed colours by
 * their trimmed, lower-case name; every other subject gets an entry of the ten-entry table, chosen
 * by the caller's index.
 */
#include "palette.h"

const std::array<SubjectColors, 10> PALETTE = {{
    {"#214a72", "#3f86c9", "#ffffff"},
    {"#1f5c55", "#41b9aa", "#ffffff"},
    {"#6a4b1f", "#f0b13a", "#1a1206"},
    {"#5a2a3a", "#d36b8a", "#ffffff"},
    {"#2a5a2f", "#59c36a", "#ffffff"},
    {"#3a3f7a", "#7c86e6", "#ffffff"},
    {"#6b3b1f", "#f2a35a", "#1a0f06"},
    {"#2a6b7a", "#59cfe6", "#001018"},
    {"#6a6a2a", "#e6d26a", "#1a1a00"},
    {"#3a7a2a", "#7cd66f", "#001a00"},
}};

SubjectColors pick_palette_color(int index) {
    const int n = static_cast<int>(PALETTE.size());
    // C++ % keeps the sign of a negative index, so n is added before the second modulo to stay in
    // 0..9: −13 gives −3, then 7.
    return PALETTE[static_cast<size_t>(((index % n) + n) % n)];
}

SubjectColors colors_for_subject(const QString& name, int fallback_idx) {
    const QString key = name.trimmed().toLower();
    if (key == QLatin1String("deutsch") || key == QLatin1String("d")) {
        return {"#D32F2F", "#B71C1C", "#FFFFFF"};
    }
    if (key == QLatin1String("mathe") || key == QLatin1String("mathematik") ||
        key == QLatin1String("m")) {
        return {"#1976D2", "#0D47A1", "#FFFFFF"};
    }
    return pick_palette_color(fallback_idx);
}
