#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <compare>

// A calendar week by the ISO 8601 rules: weeks begin on Monday and week 1
// holds the year's first Thursday, so a year has 52 or 53 weeks.
struct IsoWeek {
    int year = 0;
    int week = 0;
    friend bool operator==(const IsoWeek&, const IsoWeek&) = default;
    friend auto operator<=>(const IsoWeek&, const IsoWeek&) = default;
};

// "Montag" … "Freitag", indexed by weekday 0 to 4.
extern const QStringList WEEKDAYS;

IsoWeek iso_week_of(const QDate& date);
IsoWeek current_iso_week();
int iso_weeks_in_year(int iso_year);
// Monday of the week; refuses a week the ISO year doesn't have.
QDate iso_week_monday(int year, int week);
// The Monday as YYYY-MM-DD; refuses a week the ISO year doesn't have.
QString iso_week_start(int year, int week);
// The week containing the date (any weekday). Unreadable text gives the current week.
IsoWeek iso_from_week_start(const QString& date_iso);
// The week n weeks after (or before, for negative n) the given one.
IsoWeek shift_iso_week(const IsoWeek& from, int n);
// "KW 7 – 2026"
QString week_label(const IsoWeek& w);

inline QString iso_date(const QDate& d) { return d.toString(Qt::ISODate); }
