#pragma once

// Reading and writing iCalendar files (RFC 5545). The reader is generic (a
// tree of components with their properties) with a layer for events on top,
// so appointments and school holidays read calendar files alike. Files come
// from anywhere: every fault is refused with a German message naming the line.

#include "errors.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// A file that cannot be read as iCalendar. The message names the line.
class IcsError : public InputError {
public:
    IcsError(int line, const QString& reason);
    int line() const { return line_; }

private:
    int line_;
};

struct IcsParameter {
    QString name;  // upper case
    QStringList values;
};

struct IcsProperty {
    QString name;  // upper case
    std::vector<IcsParameter> parameters;
    QString value;  // as in the file, still escaped
    int line = 0;   // first line of the (folded) property

    // First value of the parameter, or empty.
    QString parameter(const QString& name) const;
    bool has_parameter(const QString& name) const;
};

struct IcsComponent {
    QString name;  // upper case: VCALENDAR, VEVENT, …
    int line = 0;  // line of its BEGIN
    std::vector<IcsProperty> properties;
    std::vector<IcsComponent> components;

    // First property of that name, or nullptr.
    const IcsProperty* property(const QString& name) const;
};

struct IcsLimits {
    qint64 max_file_bytes = 64LL * 1024 * 1024;
    // One unfolded line. Real calendars stay far below; a longer line is a
    // damaged or hostile file, not a calendar.
    qint64 max_line_bytes = 1024 * 1024;
    int max_depth = 16;
};

// Every VCALENDAR of the file (a file may hold several). Throws IcsError.
std::vector<IcsComponent> parse_icalendar(const QByteArray& data, const IcsLimits& limits = {});

// TEXT values: "\n" and "\N" are line breaks; "\\", "\;" and "\," stand for
// the character itself.
QString ics_unescape_text(const QString& value);
QString ics_escape_text(const QString& text);

// A DATE or DATE-TIME value in local time: UTC ("…Z") and zoned (TZID)
// times are converted, floating times are taken as they are. Throws IcsError
// for a value that is not a real date or time (2025-02-30, 25:00).
struct IcsTime {
    QDateTime local;
    bool all_day = false;  // a DATE without time
};
IcsTime parse_ics_time(const IcsProperty& property);

// A DURATION value ("PT1H30M", "P1D", "-P1W") in seconds; absent when
// unreadable.
std::optional<qint64> parse_ics_duration(const QString& value);

// One event as the calendar gives it.
struct IcsEvent {
    int line = 0;  // line of its BEGIN:VEVENT
    QString uid;
    QString summary;      // unescaped
    QString description;  // unescaped
    IcsTime start;
    // DTEND, or DTSTART plus DURATION. For an all-day event the day after
    // the last day (iCalendar's ends are exclusive).
    std::optional<QDateTime> end;
    bool recurring = false;  // has RRULE or RDATE: only the first occurrence is here
    bool is_override = false;  // RECURRENCE-ID: changes one occurrence of a series
};

// All events of the file, in file order. Throws IcsError, also for an
// event without DTSTART.
std::vector<IcsEvent> read_ics_events(const QByteArray& data, const IcsLimits& limits = {});

// Writes content lines: each folded at 75 octets (never inside a UTF-8
// character) and ended with CRLF.
class IcsWriter {
public:
    void begin(const char* component);
    void end(const char* component);
    // A property whose value is already in iCalendar form.
    void raw(const QString& name, const QString& value);
    // A TEXT property: the text is escaped.
    void text(const QString& name, const QString& text);
    const QByteArray& data() const { return data_; }

private:
    void line(const QByteArray& content);
    QByteArray data_;
};

// "20250314T080000": a floating local time.
QString ics_floating_time(const QDateTime& local);
// "20250314T070000Z".
QString ics_utc_time(const QDateTime& time);
