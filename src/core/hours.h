#pragma once

#include <algorithm>
#include <map>

// Lesson hours a weekday can have on screen, and the count of a weekday
// without a stored one.
inline constexpr int MAX_HOURS_PER_DAY = 12;
inline constexpr int DEFAULT_HOURS_PER_DAY = 6;

// Hour rows drawn for a weekday. A stored count out of range (a restored
// archive from elsewhere, a hand-edited file) is drawn clamped and left as
// stored: 100000 must not build half a million widgets.
inline int drawn_hours(const std::map<int, int>& hours, int weekday) {
    const auto found = hours.find(weekday);
    const int stored = found == hours.end() ? DEFAULT_HOURS_PER_DAY : found->second;
    return std::clamp(stored, 0, MAX_HOURS_PER_DAY);
}
