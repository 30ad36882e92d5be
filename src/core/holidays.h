#pragma once

// School-free days that need no typing: the public holidays of a German Land
// and the school holidays from a published calendar file. Everything here is
// computed; storing is the store's business.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <vector>

struct Bundesland {
    QString code;  // "BY", stored as the setting
    QString name;  // "Bayern"
};
// The 16 Länder in alphabetical order of their names.
const std::vector<Bundesland>& bundeslaender();
// Empty when the code is not one of them.
QString bundesland_name(const QString& code);

// Easter Sunday by the Gregorian computus.
QDate easter_sunday(int year);

struct Holiday {
    QDate date;
    QString name;
};

// Every public holiday of the Land in the calendar year, weekends included,
// by date. Days kept only in parts of a Land are not among them.
std::vector<Holiday> public_holidays(const QString& land, int year);

// A day kept only in some places of the Land: not marked, only named.
struct PartialHoliday {
    QDate date;
    QString name;
    QString where;  // "nur in der Stadt Augsburg"
};
std::vector<PartialHoliday> partial_holidays(const QString& land, int year);

// The school year that begins on 1 August of `first_year` and ends on
// 31 July of the next year.
QDate school_year_start(int first_year);
QDate school_year_end(int first_year);
// The first year of the school year the date belongs to.
int school_year_of(const QDate& date);
// "2025/26"
QString school_year_label(int first_year);

struct SchoolYearHolidays {
    std::vector<Holiday> weekdays;           // to be marked
    std::vector<Holiday> weekends;           // fall on Saturday or Sunday
    std::vector<PartialHoliday> partial;     // only in parts of the Land
};
SchoolYearHolidays holidays_for_school_year(const QString& land, int first_year);

struct SchoolHolidayImport {
    std::vector<Holiday> weekdays;  // by date, each date once
    int events = 0;                 // all-day dates read (a series gives several)
    int timed_skipped = 0;          // events with a time of day, not holidays
    int series = 0;                 // series, laid out up to `series_until`
    QDate series_until;
    int other_left_out = 0;         // entries that are no events (tasks, notes)
};
// Every weekday of every all-day event, named by its SUMMARY. A date in two
// events keeps the name of the first. Throws IcsError with a German message.
SchoolHolidayImport school_holidays_from_ics(const QByteArray& data,
                                             const QDate& today = QDate::currentDate());
// Reads the file first; a file that cannot be opened throws a German message.
SchoolHolidayImport read_school_holidays_file(const QString& path,
                                              const QDate& today = QDate::currentDate());

// "Mo, 06.01.2026"
QString holiday_date_text(const QDate& date);
