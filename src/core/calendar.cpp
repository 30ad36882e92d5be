#include "calendar.h"

#include "errors.h"

const QStringList WEEKDAYS = {
    QStringLiteral("Montag"), QStringLiteral("Dienstag"), QStringLiteral("Mittwoch"),
    QStringLiteral("Donnerstag"), QStringLiteral("Freitag"),
};

IsoWeek iso_week_of(const QDate& date) {
    int year = 0;
    const int week = date.weekNumber(&year);
    return {year, week};
}

IsoWeek current_iso_week() { return iso_week_of(QDate::currentDate()); }

int iso_weeks_in_year(int iso_year) {
    // 28 December always lies in the last week of its ISO year.
    return QDate(iso_year, 12, 28).weekNumber();
}

QDate iso_week_monday(int year, int week) {
    if (week < 1 || week > iso_weeks_in_year(year)) {
        throw InputError(QStringLiteral("Ungültige Kalenderwoche: %1/%2").arg(year).arg(week));
    }
    // 4 January is always in week 1.
    const QDate jan4(year, 1, 4);
    const QDate week1_monday = jan4.addDays(1 - jan4.dayOfWeek());
    return week1_monday.addDays(7 * (week - 1));
}

QString iso_week_start(int year, int week) { return iso_date(iso_week_monday(year, week)); }

IsoWeek iso_from_week_start(const QString& date_iso) {
    // Only a whole date counts: Qt's ISO parser would also take the date at
    // the front of longer text ("2024-12-30xyz").
    const QString text = date_iso.trimmed();
    const QDate d = text.size() == 10 ? QDate::fromString(text, Qt::ISODate) : QDate();
    if (!d.isValid()) return current_iso_week();
    return iso_week_of(d);
}

IsoWeek shift_iso_week(const IsoWeek& from, int n) {
    return iso_week_of(iso_week_monday(from.year, from.week).addDays(7 * n));
}

QString week_label(const IsoWeek& w) {
    return QStringLiteral("KW %1 – %2").arg(w.week).arg(w.year);
}
