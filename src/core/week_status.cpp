#include "week_status.h"

QString week_plan_text(const WeekPlanCounts& counts) {
    if (counts.total == 0) return QStringLiteral("–");
    QString text = QStringLiteral("%1 / %2").arg(counts.planned).arg(counts.total);
    if (counts.open() > 0) text += QStringLiteral("  (offen: %1)").arg(counts.open());
    return text;
}
