#pragma once

#include <QString>
#include <array>

// Three colour texts of a subject, stored exactly as chosen.
struct SubjectColors {
    QString bg;
    QString border;
    QString text;
    friend bool operator==(const SubjectColors&, const SubjectColors&) = default;
};

extern const std::array<SubjectColors, 10> PALETTE;

// The palette entry at index modulo 10; a negative index wraps (−1 gives 9).
SubjectColors pick_palette_color(int index);
// Deutsch and Mathe have fixed colours; every other subject takes a palette entry.
SubjectColors colors_for_subject(const QString& name, int fallback_idx);
