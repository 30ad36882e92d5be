// Reading calendar files: events and series laid out into their dates.
#include "icalendar.h"

#include "holidays.h"

#include <libical/ical.h>

#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QTimeZone>
#include <algorithm>
#include <map>
#include <memory>

namespace {

// A series gives at most this many candidate dates before it is cut; an
// hourly or minutely rule from years ago would otherwise run for a while
// before reaching the window's end.
constexpr int MAX_RULE_STEPS = 100000;

// Deleter for the parsed root. Calendars found inside the root are only borrowed pointers and are
// freed together with it.
struct ComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

// Every zoned or UTC time is turned into the wall clock of this one zone. The zone is created
// once, on first use.
const QTimeZone& berlin() {
    static const QTimeZone zone("Europe/Berlin");
    return zone;
}

// Example: a 70-character summary is shown as its first 57 characters plus "…".
QString quoted(const QString& s) {
    // Long values would swamp the message box; the start is enough to find them.
    const QString shown = s.size() > 60 ? s.left(57) + QStringLiteral("…") : s;
    return QStringLiteral("„") + shown + QStringLiteral("“");
}

// Calendar text is UTF-8; older programs wrote Latin-1. Decided per value,
// after unfolding: a line fold may split a UTF-8 character.
QString text_of(const char* s) {
    // A null pointer from libical, meaning the property or UID is missing, becomes an empty
    // string.
    if (!s) return {};
    const QByteArrayView bytes(s, qstrlen(s));
    // A stateless decoder reports any invalid sequence through hasError(); in that case the same
    // bytes are read as Latin-1. For example, a lone byte 0xE4 is invalid UTF-8 and becomes "ä".
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// TEXT values go through icalvalue_get_text, which gives the unescaped text. Other value types use
// their string form. A missing property gives an empty string.
QString property_text(icalcomponent* c, icalproperty_kind kind) {
    icalproperty* p = icalcomponent_get_first_property(c, kind);
    if (!p) return {};
    const icalvalue* v = icalproperty_get_value(p);
    return v && icalvalue_isa(v) == ICAL_TEXT_VALUE ? text_of(icalvalue_get_text(v))
                                                    : text_of(icalproperty_get_value_as_string(p));
}

// Used only in refusal messages, so that an event without a title can still be named.
QString event_name(icalcomponent* e) {
    const QString summary = property_text(e, ICAL_SUMMARY_PROPERTY).simplified();
    return summary.isEmpty() ? QStringLiteral("(ohne Titel)") : summary;
}

// A wall-clock value held in a QDateTime with Qt::UTC (see the header).
QDateTime wall(const QDate& date, const QTime& time) { return QDateTime(date, time, Qt::UTC); }

// A DATE becomes midnight of that day. The second is clamped in the same way time_of checks it, so
// both agree on what is valid.
QDateTime wall_of(const icaltimetype& t) {
    if (t.is_date) return wall(QDate(t.year, t.month, t.day), QTime(0, 0));
    // A leap second (…T235960) is the last second of its minute here.
    return wall(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, std::min(t.second, 59)));
}

// Converts a UTC instant to Berlin local time, then stores that wall time again with Qt::UTC, like
// every other placed time here.
QDateTime berlin_wall(const QDateTime& utc) {
    const QDateTime b = utc.toTimeZone(berlin());
    return wall(b.date(), b.time());
}

// Keys have minute resolution: "20260106" for an all-day start, "20260106T0800" for a timed one.
// Seconds never tell two starts apart.
QString key_of(const QDateTime& start, bool all_day) {
    return start.toString(all_day ? QStringLiteral("yyyyMMdd") : QStringLiteral("yyyyMMdd'T'HHmm"));
}

// Where a time value stands: as written, in UTC, or in a zone.
struct Zone {
    // Floating means the time is taken as written. Utc is a time with a trailing Z. Ical uses a
    // libical zone, and Qt uses a zone that only Qt knows.
    enum Kind { Floating, Utc, Ical, Qt } kind = Floating;
    icaltimezone* ical = nullptr;  // builtin, or owned by the calendar being read
    QTimeZone qt;  // zones libical does not list
};

// One Reader serves every calendar in a file. out_ and keys_ accumulate across calls to
// read_calendar, while zones_ is reset for each calendar. Call read_calendar for each calendar,
// then take() once.
class Reader {
public:
    // until_ is the last day of the school year after the current one. school_year_start_ is 1
    // August of the current school year and decides which dates of an oversized series are kept.
    Reader(const QDate& today, const IcsLimits& limits)
        : limits_(limits), until_(ics_series_until(today)),
          school_year_start_(school_year_start(school_year_of(today))) {}

    void read_calendar(icalcomponent* calendar);
    // Moves the result out, so the Reader is empty afterwards.
    IcsCalendar take() { return std::move(out_); }

private:
    // original is the key of the date the rules gave, before any override moved it. It matches
    // EXDATE and RECURRENCE-ID and forms the date's key.
    struct Candidate {
        QString original;  // key of the original start
        IcsDate date;
    };

    // Always throws, so callers can rely on code after a refuse call not running for that event.
    [[noreturn]] void refuse(icalcomponent* e, const QString& reason, const QString& detail = {}) {
        QString text = QStringLiteral("Der Termin %1 %2").arg(quoted(event_name(e)), reason);
        if (!detail.isEmpty()) text += QLatin1Char('\n') + detail;
        throw IcsError(text);
    }

    void check_errors(icalcomponent* e);
    void count_extras(icalcomponent* e);
    Zone zone_of(icalproperty* p, const icaltimetype& t);
    Zone resolve(const QString& tzid);
    icaltimetype time_of(icalcomponent* e, icalproperty* p);
    std::optional<QDateTime> instant(const icaltimetype& t, const Zone& z) const;
    QDateTime place(const icaltimetype& t, const Zone& z, qint64 plus_seconds = 0) const;
    void read_event(icalcomponent* e, const std::vector<icalcomponent*>& overrides);
    void add(IcsDate date);
    QString base_key(icalcomponent* e, const QDateTime& start);

    // A reference, so the limits passed to the constructor must outlive the Reader. In
    // read_icalendar they are the caller's argument.
    const IcsLimits& limits_;
    const QDate until_;
    const QDate school_year_start_;
    icalcomponent* calendar_ = nullptr;
    QHash<QString, Zone> zones_;
    QSet<QString> keys_;
    IcsCalendar out_;
};

// The first pass sorts the components. A VEVENT that has both a RECURRENCE-ID and a UID is an
// override, filed under its UID; everything else that is a VEVENT is read as its own event. The
// second pass reads each event together with the overrides of its UID.
void Reader::read_calendar(icalcomponent* calendar) {
    calendar_ = calendar;
    zones_.clear();  // a VTIMEZONE belongs to its own calendar
    std::vector<icalcomponent*> events;
    std::map<QString, std::vector<icalcomponent*>> overrides;  // by UID
    QSet<QString> series_uids;
    for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT)) {
        switch (icalcomponent_isa(c)) {
        case ICAL_VEVENT_COMPONENT: {
            const QString uid = text_of(icalcomponent_get_uid(c)).trimmed();
            if (icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY) && !uid.isEmpty()) {
                overrides[uid].push_back(c);
            } else {
                events.push_back(c);
            }
            break;
        }
        // Time zone definitions are not read here. resolve looks them up by name on demand.
        case ICAL_VTIMEZONE_COMPONENT: break;
        case ICAL_VTODO_COMPONENT: ++out_.todos; break;
        case ICAL_VJOURNAL_COMPONENT: ++out_.journals; break;
        default: ++out_.other_components;
        }
    }
    for (icalcomponent* e : events) {
        const QString uid = text_of(icalcomponent_get_uid(e)).trimmed();
        const auto found = uid.isEmpty() ? overrides.end() : overrides.find(uid);
        if (found != overrides.end()) {
            read_event(e, found->second);
            // Erased so that a second event with the same UID gets no overrides, and so that only
            // overrides without a series are left for the last loop.
            overrides.erase(found);
        } else {
            read_event(e, {});
        }
    }
    // Changed dates of a series that is not in the file: single events.
    for (const auto& [uid, changed] : overrides) {
        // Read as single events. read_event adds their RECURRENCE-ID to the key, so two changed
        // dates of one missing series stay apart.
        for (icalcomponent* o : changed) read_event(o, {});
    }
}

// libical records lines it cannot parse as X-LIC-ERROR properties. An error naming a time property
// refuses the event, because its dates cannot be trusted. The spaces around each name make it
// match only as a whole word. Any other error is only counted.
void Reader::check_errors(icalcomponent* e) {
    static const char* const time_properties[] = {" DTSTART ", " DTEND ",  " DURATION ",
                                                  " RRULE ",   " RDATE ",  " EXDATE ",
                                                  " RECURRENCE-ID "};
    for (icalproperty* p = icalcomponent_get_first_property(e, ICAL_XLICERROR_PROPERTY); p;
         p = icalcomponent_get_next_property(e, ICAL_XLICERROR_PROPERTY)) {
        const QString error = text_of(icalproperty_get_xlicerror(p));
        for (const char* name : time_properties) {
            if (error.contains(QLatin1String(name))) {
                refuse(e, QStringLiteral("hat eine Zeitangabe, die sich nicht lesen lässt."), error);
            }
        }
        ++out_.unreadable_lines;
    }
}

// Each count goes up at most once per event, however many alarms, attendees or attachments it has.
// Errors inside sub-components are counted here, because check_errors only looks at the event's
// own properties.
void Reader::count_extras(icalcomponent* e) {
    if (icalcomponent_get_first_component(e, ICAL_VALARM_COMPONENT)) ++out_.alarms;
    if (icalcomponent_get_first_property(e, ICAL_ATTENDEE_PROPERTY)) ++out_.attendees;
    if (icalcomponent_get_first_property(e, ICAL_ATTACH_PROPERTY)) ++out_.attachments;
    for (icalcomponent* c = icalcomponent_get_first_component(e, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(e, ICAL_ANY_COMPONENT)) {
        out_.unreadable_lines += icalcomponent_count_properties(c, ICAL_XLICERROR_PROPERTY);
    }
}

// Lookup order: libical's built-in zones under each candidate name, then a VTIMEZONE of this
// calendar under the exact ID, then names Qt knows. A TZID none of these resolves stays floating
// and is reported. The cache also keeps failures, so each TZID is resolved only once per calendar.
Zone Reader::resolve(const QString& tzid) {
    const auto cached = zones_.constFind(tzid);
    if (cached != zones_.cend()) return *cached;
    Zone z;
    const QByteArray id = tzid.trimmed().toUtf8();
    // Names go to the zone database as paths: only plain ones.
    const auto builtin = [](const QByteArray& name) -> icaltimezone* {
        // Only short names without ".." that Qt also lists are handed to libical, because it uses
        // the name as a path into its zone data.
        if (name.isEmpty() || name.size() > 64 || name.contains("..") ||
            !QTimeZone::isTimeZoneIdAvailable(name)) {
            return nullptr;
        }
        return icaltimezone_get_builtin_timezone(name.constData());
    };
    // Outlook writes Windows names ("W. Europe Standard Time"), some writers
    // a path in front of the name ("/mozilla.org/20050126_1/Europe/Berlin").
    QList<QByteArray> names{id, QTimeZone::windowsIdToDefaultIanaId(id)};
    const QList<QByteArray> parts = id.split('/');
    // Each suffix after a slash is tried as well: "/a/b/Europe/Berlin" adds "a/b/Europe/Berlin",
    // "b/Europe/Berlin", "Europe/Berlin" and "Berlin".
    for (qsizetype k = 1; k < parts.size(); ++k) names << parts.mid(k).join('/');
    for (const QByteArray& name : names) {
        if (icaltimezone* found = builtin(name)) {
            z.kind = Zone::Ical;
            z.ical = found;
            break;
        }
    }
    if (z.kind == Zone::Floating) {
        // A zone the file defines itself under a name of its own.
        if (icaltimezone* own = icalcomponent_get_timezone(calendar_, id.constData())) {
            z.kind = Zone::Ical;
            z.ical = own;
        }
    }
    if (z.kind == Zone::Floating) {
        // Names the zone list of libical leaves out ("UTC", "Etc/GMT-1", links).
        for (const QByteArray& name : names) {
            if (!name.isEmpty() && QTimeZone::isTimeZoneIdAvailable(name)) {
                z.kind = Zone::Qt;
                z.qt = QTimeZone(name);
                break;
            }
        }
    }
    if (z.kind == Zone::Floating) {
        // Listed once, however many properties or calendars use it. Times in that zone are then
        // taken as written.
        if (!out_.unknown_zones.contains(tzid.trimmed())) out_.unknown_zones << tzid.trimmed();
    }
    zones_.insert(tzid, z);
    return z;
}

// A DATE has no zone, and a Z time is UTC. Only a non-empty TZID parameter leads to resolve;
// without one the time is floating.
Zone Reader::zone_of(icalproperty* p, const icaltimetype& t) {
    if (t.is_date) return {};
    if (icaltime_is_utc(t)) return {Zone::Utc, nullptr, {}};
    const char* tzid = icalproperty_get_parameter_as_string(p, "TZID");
    if (!tzid || !*tzid) return {};
    return resolve(text_of(tzid));
}

// Only DATE and DATE-TIME values are accepted; any other value type leaves the null time and is
// refused. The date and time are checked with Qt so that wall_of never builds an invalid
// QDateTime.
icaltimetype Reader::time_of(icalcomponent* e, icalproperty* p) {
    const icalvalue* v = icalproperty_get_value(p);
    icaltimetype t = icaltime_null_time();
    if (v && icalvalue_isa(v) == ICAL_DATE_VALUE) t = icalvalue_get_date(v);
    if (v && icalvalue_isa(v) == ICAL_DATETIME_VALUE) t = icalvalue_get_datetime(v);
    const QString raw = text_of(icalproperty_get_value_as_string(p));
    const QString name = text_of(icalproperty_get_property_name(p));
    if (icaltime_is_null_time(t)) {
        refuse(e, QStringLiteral("hat bei %1 keine Zeitangabe, sondern %2.").arg(name, quoted(raw)));
    }
    if (!QDate(t.year, t.month, t.day).isValid()) {
        refuse(e, QStringLiteral("liegt bei %1 auf einem Datum, das es nicht gibt (%2).")
                      .arg(name, quoted(raw)));
    }
    if (!t.is_date && !QTime(t.hour, t.minute, std::min(t.second, 59)).isValid()) {
        refuse(e, QStringLiteral("hat bei %1 eine Uhrzeit, die es nicht gibt (%2).")
                      .arg(name, quoted(raw)));
    }
    return t;
}

// Gives the UTC instant of a time, or nothing for a DATE and for a floating time, which have no
// fixed instant.
std::optional<QDateTime> Reader::instant(const icaltimetype& t, const Zone& z) const {
    if (t.is_date) return std::nullopt;
    switch (z.kind) {
    case Zone::Floating: return std::nullopt;
    case Zone::Utc: return wall_of(t);
    case Zone::Ical: {
        icaltimetype u = t;
        u.zone = nullptr;
        // Converts the copy in place from the series zone to UTC; the fields then hold the UTC
        // wall time.
        icaltimezone_convert_time(&u, z.ical, icaltimezone_get_utc_timezone());
        return wall_of(u);
    }
    case Zone::Qt: {
        const QDateTime w = wall_of(t);
        // The wall time is read in the Qt zone, then converted to UTC.
        return QDateTime(w.date(), w.time(), z.qt).toUTC();
    }
    }
    return std::nullopt;
}

// plus_seconds is added to the instant before it is converted to Berlin time, so a one-hour event
// across a clock change still ends one real hour later. Dates and floating times are shifted as
// written.
QDateTime Reader::place(const icaltimetype& t, const Zone& z, qint64 plus_seconds) const {
    if (const auto at = instant(t, z)) return berlin_wall(at->addSecs(plus_seconds));
    return wall_of(t).addSecs(plus_seconds);
}

// The UID is used when present. Otherwise the key is a SHA-1 hash of the start minute, summary and
// description, behind a fixed prefix, so importing the same file again gives the same keys.
QString Reader::base_key(icalcomponent* e, const QDateTime& start) {
    const QString uid = text_of(icalcomponent_get_uid(e)).trimmed();
    if (!uid.isEmpty()) return uid;
    // Without a UID, the same event is known by what it says, so a second
    // import of the file still adds nothing twice.
    const QByteArray said = (key_of(start, false) + QLatin1Char('\n') +
                             property_text(e, ICAL_SUMMARY_PROPERTY).trimmed() + QLatin1Char('\n') +
                             property_text(e, ICAL_DESCRIPTION_PROPERTY).trimmed())
                                .toUtf8();
    return QStringLiteral("kalvora-import-") +
           QString::fromLatin1(QCryptographicHash::hash(said, QCryptographicHash::Sha1).toHex());
}

// The limit is checked before each date is added, so the file is refused as soon as the count
// would pass max_dates.
void Reader::add(IcsDate date) {
    if (static_cast<int>(out_.dates.size()) >= limits_.max_dates) {
        throw IcsError(QStringLiteral("Die Datei ergibt mehr als %L1 Termine – so viele übernimmt "
                                      "Kalvora nicht auf einmal. Bitte einen kürzeren Zeitraum "
                                      "exportieren.")
                           .arg(limits_.max_dates));
    }
    // The same UID twice in a file (two calendars in one): each keeps its own key.
    QString key = date.key;
    // Example: key "abc" arriving twice becomes "abc" and "abc#2"; a third time gives "abc#3".
    for (int n = 2; keys_.contains(key); ++n) key = date.key + QStringLiteral("#%1").arg(n);
    keys_.insert(key);
    date.key = key;
    out_.dates.push_back(std::move(date));
}

// Errors in the event and in all its overrides are checked first, so a bad changed date refuses
// the whole series. A cancelled event still counts in events, and its overrides are dropped
// together with it.
void Reader::read_event(icalcomponent* e, const std::vector<icalcomponent*>& overrides) {
    check_errors(e);
    for (icalcomponent* o : overrides) check_errors(o);
    icalproperty* start_p = icalcomponent_get_first_property(e, ICAL_DTSTART_PROPERTY);
    if (!start_p) refuse(e, QStringLiteral("hat keinen Beginn (DTSTART fehlt)."));
    ++out_.events;
    if (icalcomponent_get_status(e) == ICAL_STATUS_CANCELLED) {
        ++out_.cancelled;
        return;
    }
    count_extras(e);

    // The event as its first date gives it.
    struct Shape {
        QString summary, description, location;
        bool all_day = false;
        icaltimetype start{};
        Zone zone;
        qint64 length = -1;  // seconds (timed) or days (all day); -1: no end
    };
    // With base set, the component is an override that inherits any text property it leaves out.
    // Each override is checked for its own DTSTART.
    const auto shape_of = [&](icalcomponent* c, const Shape* base) {
        Shape s;
        s.summary = property_text(c, ICAL_SUMMARY_PROPERTY);
        s.description = property_text(c, ICAL_DESCRIPTION_PROPERTY);
        s.location = property_text(c, ICAL_LOCATION_PROPERTY);
        if (base) {
            // A changed date that leaves out a text keeps the series' one.
            if (!icalcomponent_get_first_property(c, ICAL_SUMMARY_PROPERTY)) s.summary = base->summary;
            if (!icalcomponent_get_first_property(c, ICAL_DESCRIPTION_PROPERTY)) {
                s.description = base->description;
            }
            if (!icalcomponent_get_first_property(c, ICAL_LOCATION_PROPERTY)) s.location = base->location;
        }
        icalproperty* sp = icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY);
        if (!sp) refuse(c, QStringLiteral("hat keinen Beginn (DTSTART fehlt)."));
        s.start = time_of(c, sp);
        s.zone = zone_of(sp, s.start);
        s.all_day = s.start.is_date;
        if (icalproperty* ep = icalcomponent_get_first_property(c, ICAL_DTEND_PROPERTY)) {
            const icaltimetype end = time_of(c, ep);
            const Zone ez = zone_of(ep, end);
            // An all-day end is exclusive; an end time after midnight counts its day as well.
            // Example: DATE 20260106 to DATE 20260108 gives 2 days.
            if (s.all_day) {
                const QDateTime last = place(end, ez);
                QDate after = last.date();
                if (last.time() != QTime(0, 0)) after = after.addDays(1);
                s.length = std::max<qint64>(1, wall_of(s.start).date().daysTo(after));
            } else {
                const auto a = instant(s.start, s.zone);
                const auto b = instant(end, ez);
                // With both instants known, the real seconds between them are used. Otherwise the
                // difference of the placed wall times is used.
                s.length = a && b ? a->secsTo(*b) : place(s.start, s.zone).secsTo(place(end, ez));
            }
        } else if (icalproperty* dp = icalcomponent_get_first_property(c, ICAL_DURATION_PROPERTY)) {
            const icaldurationtype d = icalproperty_get_duration(dp);
            const qint64 seconds = icaldurationtype_as_int(d);
            // Example: P2D gives 172800 / 86400 = 2 days, while PT12H gives 0 and is raised to 1.
            s.length = s.all_day ? std::max<qint64>(1, seconds / 86400) : seconds;
        }
        if (s.all_day && s.length < 1) s.length = 1;  // a date alone is that day
        return s;
    };
    const Shape master = shape_of(e, nullptr);

    // `at` is the start already placed, where the caller has it.
    const auto make = [&](const Shape& s, const icaltimetype& t, const Zone& z,
                          std::optional<QDateTime> at = std::nullopt) {
        IcsDate d;
        d.summary = s.summary;
        d.description = s.description;
        d.location = s.location;
        d.all_day = s.all_day;
        d.start = at ? *at : place(t, z);
        if (s.all_day) {
            d.start = wall(d.start.date(), QTime(0, 0));
            d.end = d.start.addDays(s.length);
        } else if (s.length > 0) {
            d.end = place(t, z, s.length);
        }
        return d;
    };

    // Only RRULE or RDATE make a series; an EXDATE alone does not.
    const bool is_series = icalcomponent_get_first_property(e, ICAL_RRULE_PROPERTY) ||
                           icalcomponent_get_first_property(e, ICAL_RDATE_PROPERTY);
    const QString base = base_key(e, place(master.start, master.zone));
    if (!is_series) {
        IcsDate d = make(master, master.start, master.zone);
        d.key = base;
        // Example key: "uid/20260106T0800", the UID and then the original start of the changed
        // date.
        if (icalproperty* rid = icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY)) {
            // A changed date whose series is not in the file.
            const icaltimetype r = time_of(e, rid);
            d.key += QLatin1Char('/') + key_of(place(r, zone_of(rid, r)), r.is_date);
        }
        add(std::move(d));
        return;
    }

    IcsSeries report;
    report.summary = master.summary.simplified();
    report.until = until_;

    // The set of dates: DTSTART, the rules and RDATE, less EXDATE.
    std::vector<Candidate> candidates;
    QSet<QString> seen;
    // For an all-day series only the date counts, so an EXDATE or RECURRENCE-ID written with a
    // time still matches its day.
    const auto original_key = [&](const icaltimetype& t, const Zone& z) {
        const QDateTime at = place(t, z);
        return key_of(master.all_day ? wall(at.date(), QTime(0, 0)) : at, master.all_day);
    };
    // Each step of a rule is placed once: an hourly rule gives many.
    const auto candidate = [&](const icaltimetype& t, const Zone& z) -> bool {
        const QDateTime at = place(t, z);
        if (at.date() > until_) {
            report.runs_on = true;
            return false;
        }
        const QString k = key_of(master.all_day ? wall(at.date(), QTime(0, 0)) : at, master.all_day);
        if (!seen.contains(k)) {
            seen.insert(k);
            candidates.push_back({k, make(master, t, z, at)});
        }
        return true;
    };
    // DTSTART is always a date of the series, even when the rule would not produce it.
    candidate(master.start, master.zone);
    // One step count for all RRULEs of the event together.
    int steps = 0;
    for (icalproperty* rp = icalcomponent_get_first_property(e, ICAL_RRULE_PROPERTY); rp;
         rp = icalcomponent_get_next_property(e, ICAL_RRULE_PROPERTY)) {
        icalrecurrencetype rule = icalproperty_get_rrule(rp);
        icaltimetype first = master.start;
        // The iterator's start carries the series zone for libical and UTC zones. A zone known
        // only to Qt cannot be attached, so a UTC UNTIL is rewritten below into that zone's wall
        // clock instead.
        if (master.zone.kind == Zone::Ical) first = icaltime_set_timezone(&first, master.zone.ical);
        if (master.zone.kind == Zone::Utc) first = icaltime_convert_to_zone(first, icaltimezone_get_utc_timezone());
        if (master.zone.kind == Zone::Qt && !icaltime_is_null_time(rule.until) &&
            icaltime_is_utc(rule.until)) {
            // The rule's end in the series' own wall clock.
            const QDateTime end = wall_of(rule.until).toTimeZone(master.zone.qt);
            rule.until.year = end.date().year();
            rule.until.month = end.date().month();
            rule.until.day = end.date().day();
            rule.until.hour = end.time().hour();
            rule.until.minute = end.time().minute();
            rule.until.second = end.time().second();
            rule.until.zone = nullptr;
        }
        icalrecur_iterator* it = icalrecur_iterator_new(rule, first);
        if (!it) {
            refuse(e, QStringLiteral("hat eine Wiederholungsregel, die sich nicht lesen lässt."),
                   text_of(icalproperty_get_value_as_string(rp)));
        }
        // Each step loses its zone and takes the DATE flag of DTSTART, so placement always uses
        // the series zone.
        for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t);
             t = icalrecur_iterator_next(it)) {
            if (++steps > MAX_RULE_STEPS) {
                report.runs_on = true;
                break;
            }
            t.zone = nullptr;
            t.is_date = master.start.is_date;
            // The rule stops at its first step past until_.
            if (!candidate(t, master.zone)) break;
        }
        icalrecur_iterator_free(it);
    }
    // An RDATE may be a date, a date-time or a period, whose start is used. Its own TZID applies.
    // A date past until_ is only left out, and later RDATEs are still read.
    for (icalproperty* rp = icalcomponent_get_first_property(e, ICAL_RDATE_PROPERTY); rp;
         rp = icalcomponent_get_next_property(e, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype r = icalproperty_get_rdate(rp);
        const icaltimetype t = icaltime_is_null_time(r.time) ? r.period.start : r.time;
        if (icaltime_is_null_time(t) || !QDate(t.year, t.month, t.day).isValid() ||
            (!t.is_date && !QTime(t.hour, t.minute).isValid())) {
            refuse(e, QStringLiteral("hat ein zusätzliches Datum (RDATE), das es nicht gibt."),
                   text_of(icalproperty_get_value_as_string(rp)));
        }
        candidate(t, zone_of(rp, t));
    }

    // A DATE in EXDATE removes every date starting on that day. A date-time removes only the date
    // with the same original key.
    QSet<QString> excluded;
    QSet<QDate> excluded_days;
    for (icalproperty* xp = icalcomponent_get_first_property(e, ICAL_EXDATE_PROPERTY); xp;
         xp = icalcomponent_get_next_property(e, ICAL_EXDATE_PROPERTY)) {
        const icaltimetype x = time_of(e, xp);
        if (x.is_date) {
            excluded_days.insert(QDate(x.year, x.month, x.day));
        } else {
            excluded.insert(original_key(x, zone_of(xp, x)));
        }
    }
    // Two overrides with the same RECURRENCE-ID: the later one in the file wins.
    std::map<QString, icalcomponent*> changed;  // by original key
    for (icalcomponent* o : overrides) {
        icalproperty* rid = icalcomponent_get_first_property(o, ICAL_RECURRENCEID_PROPERTY);
        const icaltimetype r = time_of(o, rid);
        changed[original_key(r, zone_of(rid, r))] = o;
    }

    std::vector<Candidate> kept;
    for (Candidate& c : candidates) {
        if (excluded.contains(c.original) || excluded_days.contains(c.date.start.date())) continue;
        kept.push_back(std::move(c));
    }
    // Changed dates, also those whose original date the rules do not give.
    for (auto& [original, o] : changed) {
        auto at = std::find_if(kept.begin(), kept.end(),
                               [&](const Candidate& c) { return c.original == original; });
        if (icalcomponent_get_status(o) == ICAL_STATUS_CANCELLED) {
            if (at != kept.end()) {
                kept.erase(at);
                ++out_.cancelled;
            }
            continue;
        }
        const Shape s = shape_of(o, &master);
        IcsDate d = make(s, s.start, s.zone);
        count_extras(o);
        if (at != kept.end()) {
            at->date = std::move(d);
        } else if (!excluded.contains(original) && d.start.date() <= until_) {
            kept.push_back({original, std::move(d)});
        }
    }
    // Keys are yyyyMMdd or yyyyMMddTHHmm in one form per series, so sorting by key is
    // chronological order of the original starts.
    std::sort(kept.begin(), kept.end(),
              [](const Candidate& a, const Candidate& b) { return a.original < b.original; });

    // Too many: the dates from the start of this school year on count most.
    const int n = static_cast<int>(kept.size());
    int from = 0;
    int count = n;
    if (n > limits_.max_series_dates) {
        count = limits_.max_series_dates;
        const auto current = std::find_if(kept.begin(), kept.end(), [&](const Candidate& c) {
            return c.date.start.date() >= school_year_start_;
        });
        from = std::min(static_cast<int>(current - kept.begin()), n - count);
    }
    report.left_out_before = from;
    report.left_out_after = n - from - count;
    report.dates = count;
    // The position the report will take in out_.series, since it is pushed after the loop.
    const int index = static_cast<int>(out_.series.size());
    const QString first_original = original_key(master.start, master.zone);
    for (int i = from; i < from + count; ++i) {
        IcsDate& d = kept[i].date;
        // Minimum and maximum are taken, not the first and last entries, because overrides may
        // move a date away from its place in the order.
        if (!report.first.isValid() || d.start.date() < report.first) report.first = d.start.date();
        if (!report.last.isValid() || d.start.date() > report.last) report.last = d.start.date();
        d.key = base + QLatin1Char('/') + kept[i].original;
        // The date at DTSTART also carries the plain base key as its alias.
        if (kept[i].original == first_original) d.alias = base;
        d.series = index;
        add(std::move(d));
    }
    out_.series.push_back(std::move(report));
}

// Always throws. After skipping leading whitespace, an empty file, a first line that is not
// BEGIN:VCALENDAR (compared case-insensitively) and an incomplete calendar each get their own
// message.
void throw_unreadable(const QByteArray& data) {
    // Which of the three it is tells the teacher what to do.
    QByteArrayView rest(data);
    while (!rest.isEmpty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\r' ||
                               rest.front() == '\n')) {
        rest = rest.sliced(1);
    }
    if (rest.isEmpty()) throw IcsError(QStringLiteral("Die Datei ist leer."));
    qsizetype eol = rest.indexOf('\n');
    QByteArray first = (eol < 0 ? rest : rest.first(eol)).toByteArray().trimmed().toUpper();
    if (first != "BEGIN:VCALENDAR") {
        throw IcsError(QStringLiteral("Die Datei ist keine Kalenderdatei (iCalendar): sie beginnt "
                                      "nicht mit BEGIN:VCALENDAR."));
    }
    throw IcsError(QStringLiteral("Die Kalenderdatei ist unvollständig oder beschädigt: ein "
                                  "Abschnitt (BEGIN:…) wird nie mit dem passenden END:… "
                                  "abgeschlossen."));
}

}  // namespace

// Example: on 10 March 2026 the school year is 2025, so series run up to 31 July 2027.
QDate ics_series_until(const QDate& today) { return school_year_end(school_year_of(today) + 1); }

IcsCalendar read_icalendar(const QByteArray& raw, const QDate& today, const IcsLimits& limits) {
    if (raw.size() > limits.max_file_bytes) {
        throw IcsError(QStringLiteral("Die Datei ist %1 MB groß – Kalenderdateien sind viel "
                                      "kleiner. Ist das die richtige Datei?")
                           .arg(raw.size() / (1024 * 1024)));
    }
    QByteArray data = raw.startsWith("\xEF\xBB\xBF") ? raw.mid(3) : raw;
    // libical is given a C string, which would end at the first NUL byte, so such data is refused.
    if (data.contains('\0')) {
        throw IcsError(QStringLiteral("Die Datei ist keine Kalenderdatei (iCalendar): sie enthält "
                                      "Binärdaten."));
    }
    // libical reads line by line; the check of the first line comes first,
    // so that a large file of another kind is not read at all.
    {
        QByteArrayView head(data);
        head = head.first(std::min<qsizetype>(head.size(), 4096));
        // Leading blank lines are allowed and case is ignored: "begin:vcalendar" passes. Only the
        // first 4096 bytes are looked at.
        const QByteArray start = head.toByteArray().trimmed().left(15).toUpper();
        if (start != "BEGIN:VCALENDAR") throw_unreadable(data);
    }
    // Errors are not fatal, so libical records bad lines and goes on; check_errors reads them
    // afterwards.
    icalerror_set_errors_are_fatal(0);
    // Owned by Component, so the tree is freed on return and on every throw.
    Component root(icalparser_parse_string(data.constData()));
    if (!root) throw_unreadable(data);
    std::vector<icalcomponent*> calendars;
    // The root is either a single calendar or a container of several; in the second case each
    // VCALENDAR inside it is read.
    if (icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT) {
        calendars.push_back(root.get());
    } else {
        for (icalcomponent* c = icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT);
             c; c = icalcomponent_get_next_component(root.get(), ICAL_VCALENDAR_COMPONENT)) {
            calendars.push_back(c);
        }
    }
    if (calendars.empty()) throw_unreadable(data);
    Reader reader(today, limits);
    // One Reader for all calendars, so keys stay unique and the counts add up over the whole file.
    for (icalcomponent* calendar : calendars) reader.read_calendar(calendar);
    return reader.take();
}
