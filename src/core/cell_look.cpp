/*
 * Turns a stored timetable cell into what the views draw. cell_look reads the cell's subjects and
 * class through TimetableStore, memoised in a CellLookCache, and then looks up the week's plan
 * through PlanStore. Every stored colour passes through normalized_color. Each read runs inside
 * read_part, so a failing read leaves only its own part absent or neutral, and the first failure
 * message ends up in unread. background_rule then turns the normalised colours into a style sheet
 * value.
 */
#include "core/cell_look.h"

#include "core/store_plans.h"
#include "core/store_timetable.h"

#include <QColor>
#include <QRegularExpression>

QString normalized_color(const QString& stored, const QString& fallback) {
    // Static, so the pattern is compiled once; only exactly seven characters pass unchanged, so
    // "#214a72}" falls through to the parse below.
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    const QString value = stored.trimmed();
    if (hex.match(value).hasMatch()) return value;
    // Other forms Qt reads ("#abc", "red") are written out; anything else,
    // stray characters included, gives the fallback.
    const QColor c = QColor::fromString(value);
    // A colour Qt reads but with an alpha below 255 gives the fallback too; an accepted short form
    // such as "#abc" comes back as "#aabbcc".
    if (!c.isValid() || c.alpha() != 255) return fallback;
    return c.name(QColor::HexRgb);
}

QString CellLook::background_rule(double blend_from, double blend_to) const {
    // An empty second colour, whether the cell is not split or the second subject's colour was
    // unreadable, gives the plain first colour.
    if (background2.isEmpty()) return background;
    // The arguments fill %1 to %4 in order; with blend_from 0.4 and blend_to 0.6 the left 40 % is
    // solid first colour, the right 40 % solid second, and the middle blends.
    return QStringLiteral(
               "qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:%3 %1, stop:%4 %2, "
               "stop:1 %2)")
        .arg(background, background2, QString::number(blend_from), QString::number(blend_to));
}

namespace {

// Runs one read of the cell; a failure leaves its part absent and keeps
// the first message for the caller.
template <typename F>
void read_part(QString& unread, F&& step) {
    try {
        step();
    } catch (const std::exception& e) {
        // Only std::exception is caught; a later failure is dropped, so the message names the
        // first part that failed.
        if (unread.isEmpty()) unread = error_text(e);
    }
}

}  // namespace

CellLook cell_look(Database& db, const CellRecord& cell, int weekday, int hour,
                   std::optional<IsoWeek> plan_week, CellLookCache* cache) {
    CellLookCache local;
    // Without a caller's cache, a local one serves just this cell's lookups.
    CellLookCache& memo = cache ? *cache : local;
    QString unread;

    auto subject = [&](std::optional<qint64> id) -> std::optional<SubjectRecord> {
        if (!id) return std::nullopt;
        auto it = memo.subjects.find(*id);
        if (it == memo.subjects.end()) {
            CellLookCache::Read<std::optional<SubjectRecord>> read;
            read_part(read.unread, [&] { read.value = TimetableStore(db).get_subject(*id); });
            // The entry is stored even when the read failed, so that id is not read again and its
            // message reaches every cell naming it.
            it = memo.subjects.emplace(*id, read).first;
        }
        if (unread.isEmpty()) unread = it->second.unread;
        return it->second.value;
    };
    const std::optional<SubjectRecord> first = subject(cell.subject_id);
    const std::optional<SubjectRecord> second = subject(cell.subject2_id);

    QString class_name;
    if (cell.class_id) {
        auto it = memo.class_names.find(*cell.class_id);
        if (it == memo.class_names.end()) {
            CellLookCache::Read<QString> read;
            read_part(read.unread, [&] {
                if (const auto c = TimetableStore(db).get_class(*cell.class_id))
                    read.value = c->name;
            });
            it = memo.class_names.emplace(*cell.class_id, read).first;
        }
        if (unread.isEmpty()) unread = it->second.unread;
        class_name = it->second.value;
    }

    CellLook look;
    look.unread = unread;
    const bool has_second = second && !second->name.trimmed().isEmpty();
    look.subject_name = first && !first->name.isEmpty() ? first->name : QStringLiteral("—");
    look.class_name = class_name;
    QString subjects = look.subject_name;
    if (has_second) subjects += QStringLiteral(" / ") + second->name;
    look.subject_line = class_name.isEmpty() ? subjects : subjects + QLatin1Char(' ') + class_name;
    // Without a first subject, text stays empty, colours stay neutral and no plan is looked up,
    // though subject_line still carries the class.
    if (!first) return look;

    look.has_subject = true;
    if (plan_week) {
        // look.unread may already hold an earlier failure, which read_part then keeps.
        read_part(look.unread, [&] {
            look.has_plan = PlanStore(db)
                                .get_plan({plan_week->year, plan_week->week, weekday, hour})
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
    // An unreadable second colour gives an empty background2, so background_rule draws no split.
    if (second) look.background2 = normalized_color(second->bg, QString());
    return look;
}
