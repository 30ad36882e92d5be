#pragma once

// Calendar files (iCalendar, RFC 5545), read and written through libical.
// Reading gives the dates of a file's events as they fall in Germany, series
// laid out into their single dates; writing makes a calendar of single
// events in Europe/Berlin time. What an event becomes in Kalvora (an
// appointment, a school-free day) is the caller's part.

#include "errors.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// A file that cannot be read as a calendar. The message is German.
class IcsError : public InputError {
public:
    using InputError::InputError;
};

struct IcsLimits {
    // Calendars of many years stay at a few MB; a larger file is some other
    // kind of file, and reading it would only keep the teacher waiting.
    qint64 max_file_bytes = 20LL * 1024 * 1024;
    // Dates laid out from one series.
    int max_series_dates = 400;
    // Dates from the whole file.
    int max_dates = 20000;
};

// Times are wall-clock times in Germany (Europe/Berlin); floating times
// ("20250314T080000" without zone) stay as written. They are carried in
// QDateTime values with Qt::UTC, which hold the wall clock unchanged: no
// conversion through the computer's own time zone ever touches them.
struct IcsDate {
    // Stable from one import of the file to the next: the UID, and for one
    // date of a series also its original start.
    QString key;
    // For the first date of a series: the key a single event of that UID
    // had, so a series that was imported as one event is recognised.
    QString alias;
    QString summary;
    QString description;
    QString location;
    bool all_day = false;
    QDateTime start;
    // Timed events: the end when there is one after the start. All-day
    // events: the day after the last day (exclusive, as in iCalendar),
    // always set.
    std::optional<QDateTime> end;
    int series = -1;  // index into IcsCalendar::series; -1 for a single event
};

// What became of one series (RRULE or RDATE).
struct IcsSeries {
    QString summary;
    int dates = 0;  // dates taken
    QDate first;    // first and last date taken
    QDate last;
    // Dates up to `until` that were left out because the series gave more
    // than the limit: the oldest, and those after the last taken.
    int left_out_before = 0;
    int left_out_after = 0;
    bool runs_on = false;  // the series goes on after `until`
    QDate until;
};

struct IcsCalendar {
    std::vector<IcsDate> dates;  // file order; a series' dates in time order
    std::vector<IcsSeries> series;
    int events = 0;     // events read (a series counts once)
    int cancelled = 0;  // events and dates marked as cancelled, left out
    // Kinds of entries other than events, left out.
    int todos = 0;
    int journals = 0;
    int other_components = 0;
    // Events with things Kalvora does not keep.
    int alarms = 0;
    int attendees = 0;
    int attachments = 0;
    // Lines libical could not read (outside the times of an event, which
    // refuse the file).
    int unreadable_lines = 0;
    // Zones that no zone database knows: their times are taken as written.
    QStringList unknown_zones;
};

// The last day up to which series are laid out: 31 July at the end of the
// school year after the one `today` belongs to.
QDate ics_series_until(const QDate& today);

// Reads a whole calendar file. Throws IcsError for a file that is empty, is
// not iCalendar, is damaged, too large, gives too many dates, or has an
// event without a readable start or with a date that does not exist.
IcsCalendar read_icalendar(const QByteArray& data, const QDate& today,
                           const IcsLimits& limits = {});

// One event to write; times are wall-clock times in Germany.
struct IcsEventOut {
    QString uid;
    QDateTime start;  // only date and time are used
    std::optional<QDateTime> end;
    bool all_day = false;  // the start's date alone
    QString summary;
    QString description;
    QString location;
};

// A calendar with the VTIMEZONE of Europe/Berlin and every event in it:
// CRLF lines folded at 75 octets, text escaped, DTSTAMP from `stamp`.
QByteArray write_icalendar(const std::vector<IcsEventOut>& events, const QDateTime& stamp);
