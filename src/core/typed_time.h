#pragma once

#include <QString>
#include <QTime>
#include <optional>

// A time of day as a teacher types it: "8", "08", "800", "0800", "8:00",
// "8.00", "8,00", "14:30", "8 Uhr" all read as the time they mean; white
// space at both ends is ignored. Absent for an empty text and for anything
// that is no time of day ("25", "8:75", "abc").
std::optional<QTime> parse_typed_time(const QString& text);
