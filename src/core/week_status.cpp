#include "week_status.h"

WeekPlanCounts count_week_plans(Database& db, qint64 class_id, const QString& week_start) {
    WeekPlanCounts counts;
    {
        auto st = db.con().prepare(
            "SELECT COUNT(*) FROM timetable WHERE class_id = ? AND subject_id IS NOT NULL");
        st.bind_all(class_id);
        if (st.step()) counts.total = static_cast<int>(st.int64(0));
    }
    {
        // TRIM without a second argument removes blanks only: a note that
        // is a line break still counts as written. A file alone also counts,
        // hence the left join.
        auto st = db.con().prepare(
            "SELECT COUNT(DISTINCT CAST(lp.weekday AS TEXT) || ':' || CAST(lp.hour AS TEXT)) "
            "FROM lesson_plans lp "
            "LEFT JOIN lesson_plan_attachments a ON a.plan_rowid = lp.rowid "
            "WHERE lp.week_start = ? AND lp.class_id = ? AND ("
            "  TRIM(COALESCE(lp.title, '')) <> '' OR TRIM(COALESCE(lp.notes, '')) <> '' OR "
            "  TRIM(COALESCE(lp.material, '')) <> '' OR TRIM(COALESCE(lp.homework, '')) <> '' OR "
            "  a.id IS NOT NULL)");
        st.bind_all(week_start, class_id);
        if (st.step()) counts.planned = static_cast<int>(st.int64(0));
    }
    return counts;
}

QString week_plan_text(const WeekPlanCounts& counts) {
    if (counts.total == 0) return QStringLiteral("–");
    QString text = QStringLiteral("%1 / %2").arg(counts.planned).arg(counts.total);
    if (counts.open() > 0) text += QStringLiteral("  (offen: %1)").arg(counts.open());
    return text;
}
