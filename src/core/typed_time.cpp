/*
 * Reads a typed time of day by first dropping the outer white space and a trailing "Uhr", then
 * trying the digits-only pattern and the separated pattern in turn. Text that matches neither
 * keeps the hour at -1 and gives no time.
 */
#include "core/typed_time.h"

#include <QRegularExpression>

std::optional<QTime> parse_typed_time(const QString& text) {
    // Hours alone, hours and minutes run together, or both with a separator.
    static const QRegularExpression digits(QStringLiteral("^(\\d{1,4})$"));
    static const QRegularExpression separated(QStringLiteral("^(\\d{1,2})\\s*[:.,h]\\s*(\\d{2})?$"));
    static const QRegularExpression uhr(QStringLiteral("\\s*uhr$"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString t = text.trimmed();
    t.remove(uhr);
    int hour = -1;
    int minute = 0;
    if (const auto m = digits.match(t); m.hasMatch()) {
        const QString d = m.captured(1);
        if (d.size() <= 2) {
            hour = d.toInt();
        } else {
            // With three or four digits the last two are the minutes: "800" gives 8:00 and "1430"
            // gives 14:30, while "2400" gives hour 24 and is refused below.
            hour = d.left(d.size() - 2).toInt();
            minute = d.right(2).toInt();
        }
    } else if (const auto m = separated.match(t); m.hasMatch()) {
        hour = m.captured(1).toInt();
        // A separator with nothing after it, as in "8:", reads as the full hour.
        minute = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
    }
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return std::nullopt;
    return QTime(hour, minute);
}
