#include "core/cell_look.h"

#include "core/db.h"

#include <QColor>
#include <QRegularExpression>

QString normalized_color(const QString& stored, const QString& fallback) {
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    const QString value = stored.trimmed();
    if (hex.match(value).hasMatch()) return value;
    // Other forms Qt reads ("#abc", "red") are written out; anything else,
    // stray characters included, gives the fallback.
    const QColor c = QColor::fromString(value);
    if (!c.isValid() || c.alpha() != 255) return fallback;
    return c.name(QColor::HexRgb);
}

QString CellLook::background_rule(double blend_from, double blend_to) const {
    if (background2.isEmpty()) return background;
    return QStringLiteral(
               "qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:%3 %1, stop:%4 %2, "
               "stop:1 %2)")
        .arg(background, background2, QString::number(blend_from), QString::number(blend_to));
}

namespace {

template <typename F>
void quietly(F&& step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}

}  // namespace

CellLook read_cell_look(Database& db, int weekday, int hour, std::optional<IsoWeek> plan_week,
                   CellLookCache* cache) {
    CellLookCache local;
    CellLookCache& memo = cache ? *cache : local;

    CellRecord cell;
    bool whole = false;
    quietly([&] {
        cell = db.get_timetable_cell_full(weekday, hour);
        whole = true;
    });
    if (!whole) {
        // A damaged class column must not hide the subjects.
        quietly([&] { cell.subject_id = db.get_timetable_cell(weekday, hour); });
        quietly([&] { cell.subject2_id = db.get_timetable_split(weekday, hour); });
    }

    auto subject = [&](std::optional<qint64> id) -> std::optional<SubjectRecord> {
        if (!id) return std::nullopt;
        auto it = memo.subjects.find(*id);
        if (it == memo.subjects.end()) {
            std::optional<SubjectRecord> s;
            quietly([&] { s = db.get_subject(*id); });
            it = memo.subjects.emplace(*id, s).first;
        }
        return it->second;
    };
    const std::optional<SubjectRecord> first = subject(cell.subject_id);
    const std::optional<SubjectRecord> second = subject(cell.subject2_id);

    QString class_name;
    if (cell.class_id) {
        auto it = memo.class_names.find(*cell.class_id);
        if (it == memo.class_names.end()) {
            QString name;
            quietly([&] {
                if (const auto c = db.get_class(*cell.class_id)) name = c->name;
            });
            it = memo.class_names.emplace(*cell.class_id, name).first;
        }
        class_name = it->second;
    }

    CellLook look;
    const bool has_second = second && !second->name.trimmed().isEmpty();
    look.subject_name = first && !first->name.isEmpty() ? first->name : QStringLiteral("—");
    look.class_name = class_name;
    QString subjects = look.subject_name;
    if (has_second) subjects += QStringLiteral(" / ") + second->name;
    look.subject_line = class_name.isEmpty() ? subjects : subjects + QLatin1Char(' ') + class_name;
    if (!first) return look;

    look.has_subject = true;
    if (plan_week) {
        quietly([&] {
            look.has_plan =
                db.get_lesson_plan_for_week(plan_week->year, plan_week->week, weekday, hour)
                    .has_value();
        });
    }
    QString text = first->name;
    if (has_second) text += QStringLiteral(" / ") + second->name;
    if (!class_name.isEmpty()) text += QLatin1Char(' ') + class_name;
    if (look.has_plan) text += PLAN_MARK;
    look.text = text;

    look.background = normalized_color(first->bg, NEUTRAL_BACKGROUND);
    look.border = normalized_color(first->border, NEUTRAL_BORDER);
    look.foreground = normalized_color(first->text, NEUTRAL_TEXT);
    if (second) look.background2 = normalized_color(second->bg, QString());
    return look;
}
