// Writing calendar files: single events in Europe/Berlin time.
#include "icalendar.h"

#include <libical/ical.h>

#include <memory>

namespace {

// Germany's rules since 1996, as calendar programs write them.
const char* const BERLIN_VTIMEZONE =
    "BEGIN:VTIMEZONE\r\n"
    "TZID:Europe/Berlin\r\n"
    "BEGIN:DAYLIGHT\r\n"
    "TZNAME:CEST\r\n"
    "TZOFFSETFROM:+0100\r\n"
    "TZOFFSETTO:+0200\r\n"
    "DTSTART:19700329T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
    "END:DAYLIGHT\r\n"
    "BEGIN:STANDARD\r\n"
    "TZNAME:CET\r\n"
    "TZOFFSETFROM:+0200\r\n"
    "TZOFFSETTO:+0100\r\n"
    "DTSTART:19701025T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
    "END:STANDARD\r\n"
    "END:VTIMEZONE\r\n";

// Copies the date, and unless date_only also the clock time, field by field into a libical time
// that starts from the null time and gets no zone here, so the wall clock stays as given and the
// caller adds a TZID or UTC. For example 14.03.2025 08:00 with date_only gives the DATE 20250314.
icaltimetype ical_time(const QDateTime& at, bool date_only) {
    icaltimetype t = icaltime_null_time();
    t.year = at.date().year();
    t.month = at.date().month();
    t.day = at.date().day();
    t.is_date = date_only ? 1 : 0;
    if (!date_only) {
        t.hour = at.time().hour();
        t.minute = at.time().minute();
        t.second = at.time().second();
    }
    return t;
}

// iCalendar text allows no control characters but the line break.
QByteArray clean_text(const QString& text) {
    // Keeps tab, line feed and every character from 0x20 upward except DEL, and drops the rest. A
    // CR followed by LF, or a CR alone, becomes one LF, so "a\r\nb\rc" gives "a\nb\nc".
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            // CRLF and a lone CR are one line break.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
            out += QLatin1Char('\n');
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\t') ||
                   (c.unicode() >= 0x20 && c.unicode() != 0x7f)) {
            out += c;
        }
    }
    return out.toUtf8();
}

// Only timed values get TZID=Europe/Berlin, which refers to the VTIMEZONE written into the
// calendar. A DATE value carries no zone. Returning p lets the call wrap a property constructor
// inline.
icalproperty* zoned(icalproperty* p, bool all_day) {
    if (!all_day) icalproperty_add_parameter(p, icalparameter_new_tzid("Europe/Berlin"));
    return p;
}

}  // namespace

QByteArray write_icalendar(const std::vector<IcsEventOut>& events, const QDateTime& stamp) {
    // With errors set not to be fatal, a libical error is only recorded in its error state and
    // does not end the program.
    icalerror_set_errors_are_fatal(0);
    // The calendar owns every component and property added to it, so this one free at scope exit
    // releases them all, also when an exception leaves the function.
    const std::unique_ptr<icalcomponent, decltype(&icalcomponent_free)> calendar(
        icalcomponent_new_vcalendar(), &icalcomponent_free);
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Mirelda//Kalvora//DE"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_calscale("GREGORIAN"));
    icalcomponent_add_component(calendar.get(), icalparser_parse_string(BERLIN_VTIMEZONE));
    // DTSTAMP is in UTC: the stamp is converted and marked with the UTC zone so it is written with
    // a trailing Z. It is built once and shared by every event.
    icaltimetype dtstamp = ical_time(stamp.toUTC(), false);
    dtstamp.zone = icaltimezone_get_utc_timezone();
    for (const IcsEventOut& e : events) {
        icalcomponent* ev = icalcomponent_new_vevent();
        icalcomponent_add_property(ev, icalproperty_new_uid(clean_text(e.uid).constData()));
        icalcomponent_add_property(ev, icalproperty_new_dtstamp(dtstamp));
        icalcomponent_add_property(
            ev, zoned(icalproperty_new_dtstart(ical_time(e.start, e.all_day)), e.all_day));
        // An all-day event always gets DTEND as the following DATE, exclusive, and its end field
        // is ignored: a start on 14.03.2025 gives DTEND 20250315. A timed event without an end
        // gets no DTEND at all.
        if (e.all_day) {
            icalcomponent_add_property(
                ev, icalproperty_new_dtend(ical_time(e.start.addDays(1), true)));
        } else if (e.end) {
            icalcomponent_add_property(
                ev, zoned(icalproperty_new_dtend(ical_time(*e.end, false)), false));
        }
        // SUMMARY is written even when empty. LOCATION and DESCRIPTION appear only when they have
        // text.
        icalcomponent_add_property(ev, icalproperty_new_summary(clean_text(e.summary).constData()));
        if (!e.location.isEmpty()) {
            icalcomponent_add_property(ev, icalproperty_new_location(clean_text(e.location).constData()));
        }
        if (!e.description.isEmpty()) {
            icalcomponent_add_property(
                ev, icalproperty_new_description(clean_text(e.description).constData()));
        }
        icalcomponent_add_component(calendar.get(), ev);
    }
    // The _r variant hands back a buffer the caller owns. It is copied into the QByteArray and
    // then freed with libical's own free function.
    char* text = icalcomponent_as_ical_string_r(calendar.get());
    QByteArray out(text);
    icalmemory_free_buffer(text);
    return out;
}
