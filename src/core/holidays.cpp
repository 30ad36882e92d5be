/*
 * Computes the school-free days of a German Land: the nationwide and Land-specific public holidays
 * of a calendar year, the days kept only in some places, and the school holidays read from an
 * iCalendar file. The date rules come from fixed days and from offsets to Easter Sunday.
 * holidays_for_school_year combines two calendar years and cuts them to the window from 1 August
 * to 31 July, keeping weekday holidays apart from those on a weekend. The calendar import goes
 * through read_icalendar, which lays series out up to ics_series_until, and then spreads every
 * all-day event over its weekdays. Nothing is stored; each function builds fresh values from its
 * arguments.
 */
#include "holidays.h"

#include "icalendar.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <map>

namespace {

// The longest school holidays (summer, with a bridge day) stay well below;
// a longer event is a wrong file, and would silently lock months of planning.
constexpr qint64 MAX_HOLIDAY_EVENT_DAYS = 120;

// Qt numbers the days from Monday = 1 to Sunday = 7, so only 6 and 7 count as weekend.
bool is_weekend(const QDate& d) { return d.dayOfWeek() >= Qt::Saturday; }

// Exact, case-sensitive comparison of the code with each listed code: "by" matches nothing.
bool in(const QString& land, std::initializer_list<const char*> lands) {
    return std::any_of(lands.begin(), lands.end(),
                       [&](const char* l) { return land == QLatin1String(l); });
}

}  // namespace

// Built once on the first call; the returned reference stays valid for the rest of the program.
const std::vector<Bundesland>& bundeslaender() {
    static const std::vector<Bundesland> all = {
        {QStringLiteral("BW"), QStringLiteral("Baden-Württemberg")},
        {QStringLiteral("BY"), QStringLiteral("Bayern")},
        {QStringLiteral("BE"), QStringLiteral("Berlin")},
        {QStringLiteral("BB"), QStringLiteral("Brandenburg")},
        {QStringLiteral("HB"), QStringLiteral("Bremen")},
        {QStringLiteral("HH"), QStringLiteral("Hamburg")},
        {QStringLiteral("HE"), QStringLiteral("Hessen")},
        {QStringLiteral("MV"), QStringLiteral("Mecklenburg-Vorpommern")},
        {QStringLiteral("NI"), QStringLiteral("Niedersachsen")},
        {QStringLiteral("NW"), QStringLiteral("Nordrhein-Westfalen")},
        {QStringLiteral("RP"), QStringLiteral("Rheinland-Pfalz")},
        {QStringLiteral("SL"), QStringLiteral("Saarland")},
        {QStringLiteral("SN"), QStringLiteral("Sachsen")},
        {QStringLiteral("ST"), QStringLiteral("Sachsen-Anhalt")},
        {QStringLiteral("SH"), QStringLiteral("Schleswig-Holstein")},
        {QStringLiteral("TH"), QStringLiteral("Thüringen")},
    };
    return all;
}

// Linear search over the 16 entries; a code that is not among them gives an empty string.
QString bundesland_name(const QString& code) {
    for (const Bundesland& b : bundeslaender()) {
        if (b.code == code) return b.name;
    }
    return {};
}

QDate easter_sunday(int year) {
    // Anonymous Gregorian algorithm (Meeus/Jones/Butcher).
    const int a = year % 19;
    const int b = year / 100;
    const int c = year % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4;
    const int k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int month = (h + l - 7 * m + 114) / 31;
    const int day = (h + l - 7 * m + 114) % 31 + 1;
    // Worked for 2025: a = 11, h = 23, l = 6, m = 0, so month = 143 / 31 = 4 and day = 143 % 31 +
    // 1 = 20, which is 20 April.
    return QDate(year, month, day);
}

// A code that is not a known Land still gets the nationwide days, because only the Land-specific
// branches test the code. Easter-based days are offsets from Easter Sunday: -2, +1, +39, +50 and
// +60.
std::vector<Holiday> public_holidays(const QString& land, int year) {
    std::vector<Holiday> out;
    auto add = [&](QDate date, const char* name) {
        out.push_back({date, QString::fromUtf8(name)});
    };
    const QDate easter = easter_sunday(year);

    add(QDate(year, 1, 1), "Neujahr");
    if (in(land, {"BW", "BY", "ST"})) add(QDate(year, 1, 6), "Heilige Drei Könige");
    // Berlin keeps 8 March only from 2019 on, Mecklenburg-Vorpommern only from 2023 on; earlier
    // years of either Land leave it out.
    if ((land == QLatin1String("BE") && year >= 2019) ||
        (land == QLatin1String("MV") && year >= 2023)) {
        add(QDate(year, 3, 8), "Internationaler Frauentag");
    }
    add(easter.addDays(-2), "Karfreitag");
    add(easter.addDays(1), "Ostermontag");
    add(QDate(year, 5, 1), "Tag der Arbeit");
    // Berlin kept the anniversaries of the end of the war once each.
    if (land == QLatin1String("BE") && (year == 2020 || year == 2025)) {
        add(QDate(year, 5, 8), "Tag der Befreiung");
    }
    add(easter.addDays(39), "Christi Himmelfahrt");
    add(easter.addDays(50), "Pfingstmontag");
    if (in(land, {"BW", "BY", "HE", "NW", "RP", "SL"})) add(easter.addDays(60), "Fronleichnam");
    if (land == QLatin1String("SL")) add(QDate(year, 8, 15), "Mariä Himmelfahrt");
    if (land == QLatin1String("TH") && year >= 2019) add(QDate(year, 9, 20), "Weltkindertag");
    add(QDate(year, 10, 3), "Tag der Deutschen Einheit");
    // 2017 was the 500th anniversary, a holiday everywhere; the northern
    // Länder made it a lasting one from 2018.
    if (in(land, {"BB", "MV", "SN", "ST", "TH"}) || year == 2017 ||
        (in(land, {"HB", "HH", "NI", "SH"}) && year >= 2018)) {
        add(QDate(year, 10, 31), "Reformationstag");
    }
    if (in(land, {"BW", "BY", "NW", "RP", "SL"})) add(QDate(year, 11, 1), "Allerheiligen");
    // Example 2025: 22 November is a Saturday, so the loop steps back three days to Wednesday, 19
    // November.
    if (land == QLatin1String("SN")) {
        // The Wednesday before 23 November: 16 to 22 November.
        QDate d(year, 11, 22);
        while (d.dayOfWeek() != Qt::Wednesday) d = d.addDays(-1);
        add(d, "Buß- und Bettag");
    }
    add(QDate(year, 12, 25), "1. Weihnachtstag");
    add(QDate(year, 12, 26), "2. Weihnachtstag");

    // A stable sort keeps the order of adding when two holidays share a date. In 2008, Ascension
    // (Easter 23 March + 39) fell on 1 May and stays after Tag der Arbeit.
    std::stable_sort(out.begin(), out.end(),
                     [](const Holiday& a, const Holiday& b) { return a.date < b.date; });
    return out;
}

// Only Bayern, Sachsen and Thüringen have entries; every other code gives an empty list. These
// days are listed for information and never go into the list of days to mark.
std::vector<PartialHoliday> partial_holidays(const QString& land, int year) {
    std::vector<PartialHoliday> out;
    const QDate corpus_christi = easter_sunday(year).addDays(60);
    if (land == QLatin1String("BY")) {
        out.push_back({QDate(year, 8, 8), QStringLiteral("Augsburger Friedensfest"),
                       QStringLiteral("nur in der Stadt Augsburg")});
        out.push_back({QDate(year, 8, 15), QStringLiteral("Mariä Himmelfahrt"),
                       QStringLiteral("nur in Gemeinden mit überwiegend katholischer Bevölkerung")});
    } else if (land == QLatin1String("SN")) {
        out.push_back({corpus_christi, QStringLiteral("Fronleichnam"),
                       QStringLiteral("nur in einigen Gemeinden im Landkreis Bautzen")});
    } else if (land == QLatin1String("TH")) {
        out.push_back({corpus_christi, QStringLiteral("Fronleichnam"),
                       QStringLiteral("nur in Gemeinden mit überwiegend katholischer Bevölkerung")});
    }
    std::sort(out.begin(), out.end(),
              [](const PartialHoliday& a, const PartialHoliday& b) { return a.date < b.date; });
    return out;
}

// Both ends are inclusive: the school year runs from 1 August to 31 July.
QDate school_year_start(int first_year) { return QDate(first_year, 8, 1); }
QDate school_year_end(int first_year) { return QDate(first_year + 1, 7, 31); }
// Example: 31 July 2026 belongs to 2025, and 1 August 2026 belongs to 2026.
int school_year_of(const QDate& date) { return date.month() >= 8 ? date.year() : date.year() - 1; }

QString school_year_label(int first_year) {
    // The second year is printed with two digits and a leading zero: 2025 gives "2025/26", and
    // 2099 gives "2099/00".
    return QStringLiteral("%1/%2").arg(first_year).arg((first_year + 1) % 100, 2, 10, QLatin1Char('0'));
}

// Both calendar years are read and cut to the school year. For 2025 this means the Christmas days
// of 2025 and Easter of 2026 are in it, while New Year 2025 is not. Each list stays in date order,
// because the earlier year is read first and each year comes back sorted.
SchoolYearHolidays holidays_for_school_year(const QString& land, int first_year) {
    const QDate from = school_year_start(first_year);
    const QDate to = school_year_end(first_year);
    SchoolYearHolidays out;
    for (int year : {first_year, first_year + 1}) {
        for (Holiday& h : public_holidays(land, year)) {
            // Holidays that fall on a weekend go to their own list instead of being dropped.
            if (h.date < from || h.date > to) continue;
            (is_weekend(h.date) ? out.weekends : out.weekdays).push_back(std::move(h));
        }
        for (PartialHoliday& p : partial_holidays(land, year)) {
            if (p.date >= from && p.date <= to) out.partial.push_back(std::move(p));
        }
    }
    return out;
}

// Only all-day dates become holidays, one entry per weekday. The output is in date order because
// std::map sorts its keys.
SchoolHolidayImport school_holidays_from_ics(const QByteArray& data, const QDate& today) {
    SchoolHolidayImport out;
    const IcsCalendar calendar = read_icalendar(data, today);
    out.series = static_cast<int>(calendar.series.size());
    // Computed from today with the same rule read_icalendar uses, so it names the end of the
    // window the series were laid out to.
    out.series_until = ics_series_until(today);
    out.other_left_out = calendar.todos + calendar.journals + calendar.other_components;
    // emplace never replaces an existing key; this is how the first name for a date wins.
    std::map<QDate, QString> days;  // first name wins
    for (const IcsDate& e : calendar.dates) {
        if (!e.all_day) {
            ++out.timed_skipped;
            continue;
        }
        ++out.events;
        const QDate first = e.start.date();
        // Every all-day date from read_icalendar gets an end of start plus at least one day, so
        // the end has a value. A one-day event therefore yields exactly its start day.
        const QDate after = e.end->date();  // exclusive, at least the day after
        // Example: an event from 1 July to 1 November spans 123 days and throws, refusing the
        // whole import; 120 days are still accepted.
        if (first.daysTo(after) > MAX_HOLIDAY_EVENT_DAYS) {
            throw IcsError(QStringLiteral("Der Eintrag „%1“ dauert %2 Tage – so lange Ferien gibt "
                                          "es nicht. Ist das die richtige Datei?")
                               .arg(e.summary.trimmed())
                               .arg(first.daysTo(after)));
        }
        // A blank SUMMARY becomes "Ferien"; any other summary has its runs of whitespace collapsed
        // to single spaces.
        const QString name = e.summary.trimmed().isEmpty() ? QStringLiteral("Ferien")
                                                           : e.summary.simplified();
        // Half-open loop, so the end date itself is never a holiday. Weekend days are skipped: an
        // event from Friday to Monday gives only the Friday.
        for (QDate d = first; d < after; d = d.addDays(1)) {
            if (!is_weekend(d)) days.emplace(d, name);
        }
    }
    for (auto& [date, name] : days) out.weekdays.push_back({date, name});
    return out;
}

// The message names only the file name, not the full path, together with Qt's reason for the
// failure.
SchoolHolidayImport read_school_holidays_file(const QString& path, const QDate& today) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw InputError(QStringLiteral("Die Datei „%1“ lässt sich nicht öffnen: %2")
                             .arg(QFileInfo(path).fileName(), file.errorString()));
    }
    // The size is checked before readAll, so an oversized file is never loaded. read_icalendar
    // applies the size limit again to the bytes.
    if (file.size() > IcsLimits{}.max_file_bytes) {
        throw IcsError(QStringLiteral("Die Datei ist %1 MB groß – Kalenderdateien sind viel "
                                      "kleiner. Ist das die richtige Datei?")
                           .arg(file.size() / (1024 * 1024)));
    }
    return school_holidays_from_ics(file.readAll(), today);
}

// Example: 5 January 2026 gives "Mo, 05.01.2026".
QString holiday_date_text(const QDate& date) {
    // dayOfWeek() runs from 1 (Monday) to 7 (Sunday), so for a valid date the table is read at
    // index 0 to 6.
    static const char* const short_days[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    return QStringLiteral("%1, %2")
        .arg(QLatin1String(short_days[date.dayOfWeek() - 1]),
             date.toString(QStringLiteral("dd.MM.yyyy")));
}
