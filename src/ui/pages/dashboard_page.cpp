/*
 * Builds a scrollable overview page of three cards (status, hints, next appointments) under a
 * title row with a class chooser, and refills their texts from the stores instead of building new
 * widgets. refresh() refills the class list, collects the backup hints into backup_hints_ and then
 * calls show_week(), which recomputes the planning line and puts the stored backup hints after the
 * planning hint. A week step or class change therefore reuses the backup hints of the last
 * refresh. Clickable labels send their mouse releases through eventFilter, which finds the Target
 * kept at the same index and emits page_wanted with a callback that positions the page it opens.
 */
#include "dashboard_page.h"

#include "core/appointment_times.h"
#include "core/store_appointments.h"
#include "core/store_timetable.h"
#include "core/last_backup.h"
#include "core/paths.h"
#include "core/week_status.h"
#include "ui/guard.h"
#include "ui/pages/planen_page.h"
#include "ui/pages/termine_page.h"
#include "ui/widgets/page_scroll.h"
#include "ui/widgets/surface.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// The rules match the object names set by label() and card(); Surface reads its radius, edge and
// fill through the qproperty entries, and the border only reserves the space.
const char* const PAGE_STYLE = R"(
#PageTitle { font-size: 18px; font-weight: 700; }
#Muted { color: rgba(255,255,255,0.65); }
#SectionTitle { font-size: 13px; font-weight: 700; color: rgba(255,255,255,0.90); }
#Key { color: rgba(255,255,255,0.65); }
#Value { color: rgba(255,255,255,0.95); font-weight: 600; }
#ListLine { color: rgba(255,255,255,0.88); }
Surface#Card {
  border: 1px solid transparent; qproperty-radius: 12;
  qproperty-edge: rgba(255,255,255,0.10); qproperty-fill: rgba(255,255,255,0.03);
}
Surface#HintCard {
  border: 1px solid transparent; qproperty-radius: 12;
  qproperty-edge: rgba(255,255,255,0.14); qproperty-fill: rgba(255,255,255,0.04);
}
QFrame#Card QLabel, QFrame#HintCard QLabel { border: none; background: transparent; }
#DashboardScroll, #DashboardContent { background: transparent; }
)";

QLabel* label(const QString& text, const char* name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    // Titles and file names come from the teacher: plain text, never markup.
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The line stays hidden until a refresh gives it text; every line made here is later passed to
// make_clickable, which replaces the selectable flag set here.
QLabel* list_line(QWidget* parent) {
    QLabel* l = label(QString(), "ListLine", parent);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->hide();
    return l;
}

// Always builds a QVBoxLayout, because add_row casts the card's layout back to that type.
QFrame* card(const char* name, int spacing, QWidget* parent) {
    auto* f = new Surface(parent);
    f->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(f);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(spacing);
    return f;
}

}  // namespace

DashboardPage::DashboardPage(Database& db, QWidget* parent) : Page(parent), db_(db) {
    setObjectName(QStringLiteral("DashboardPage"));
    setStyleSheet(QString::fromUtf8(PAGE_STYLE));
    // Long titles wrap into many lines; the page then scrolls rather than
    // forcing the window taller.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new PageScroll(this);
    scroll->setObjectName(QStringLiteral("DashboardScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With a resizable widget and no horizontal bar, the content follows the viewport's width, so
    // long labels wrap instead of widening the page.
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("DashboardContent"));
    scroll->setWidget(content);
    outer->addWidget(scroll);

    auto* root = new QVBoxLayout(content);
    root->setContentsMargins(20, 18, 20, 20);
    root->setSpacing(14);

    auto* head = new QHBoxLayout();
    head->setSpacing(8);
    head->addWidget(label(QStringLiteral("Dashboard"), "PageTitle", content));
    head->addStretch(1);
    class_ = new QComboBox(content);
    class_->setObjectName(QStringLiteral("DashClass"));
    class_->setToolTip(QStringLiteral("Die Woche für alle Klassen oder für eine zählen"));
    class_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    class_->setMinimumContentsLength(12);
    // Item data 0 stands for all classes; counted_class maps it to nullopt, and fill_classes keeps
    // this item at index 0 and only refills the items after it.
    class_->addItem(QStringLiteral("Alle Klassen"), qint64(0));
    head->addWidget(class_);
    week_ = label(QString(), "Muted", content);
    head->addWidget(week_);
    connect(class_, &QComboBox::currentIndexChanged, this,
            [this] { run_silently([&] { show_week(); }); });
    root->addLayout(head);

    QFrame* status = card("Card", 10, content);
    status->layout()->addWidget(label(QStringLiteral("Status"), "SectionTitle", status));
    // Only the backup value wraps, because its text can be a long message; the plan value stays
    // one right-aligned word group.
    backup_value_ = add_row(status->layout(), QStringLiteral("Letztes Backup"), true);
    plan_value_ = add_row(status->layout(), QStringLiteral("Woche geplant"), false);
    // A click on the plan value leads to plan_target_, which refresh_planning sets on each week
    // count.
    make_clickable(plan_value_, this);
    root->addWidget(status);

    hint_card_ = card("HintCard", 8, content);
    hint_card_->layout()->addWidget(label(QStringLiteral("Hinweise"), "SectionTitle", hint_card_));
    // Three hint lines, each paired with the entry of hint_targets_ at the same index.
    for (QLabel*& line : hint_lines_) {
        line = list_line(hint_card_);
        make_clickable(line, this);
        hint_card_->layout()->addWidget(line);
    }
    hint_card_->hide();
    root->addWidget(hint_card_);

    QFrame* appointments = card("Card", 8, content);
    appointments->layout()->addWidget(
        label(QStringLiteral("Nächste Termine"), "SectionTitle", appointments));
    // Five lines, paired by index with appointment_ids_; refresh_appointments asks the store for
    // the same number of appointments.
    for (QLabel*& line : appointment_lines_) {
        line = list_line(appointments);
        make_clickable(line, this);
        line->setToolTip(QStringLiteral("Klicken zeigt den Termin"));
        appointments->layout()->addWidget(line);
    }
    no_appointments_ = label(QStringLiteral("Keine kommenden Termine."), "Muted", appointments);
    appointments->layout()->addWidget(no_appointments_);
    root->addWidget(appointments);
    root->addStretch(1);
}

// Puts a key label and a value label into one row of the card and returns the value label, so the
// caller can set its text later.
QLabel* DashboardPage::add_row(QLayout* card, const QString& key, bool wraps) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addWidget(label(key, "Key", this));
    QLabel* value = label(QStringLiteral("–"), "Value", this);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (wraps) {
        // The value takes the rest of the row: a long message about a
        // damaged archive wraps at the row's width, not at the narrow width
        // Qt picks for a wrapping label.
        value->setWordWrap(true);
        row->addWidget(value, 1);
    } else {
        row->addStretch(1);
        row->addWidget(value);
    }
    // This cast is valid only because card() always gives the frame a QVBoxLayout.
    static_cast<QVBoxLayout*>(card)->addLayout(row);
    return value;
}

void DashboardPage::make_clickable(QLabel* label, QObject* filter) {
    // A click target, not text to select: a selectable label also lays its
    // text out late, which would paint a week step twice.
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(filter);
}

bool DashboardPage::eventFilter(QObject* watched, QEvent* event) {
    // A click on a line goes where it speaks of; a drag that selects the
    // text for copying does not.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The lookups below compare the label against each clickable field in turn; the labels are
        // distinct, so at most one of them matches.
        auto* line = qobject_cast<QLabel*>(watched);
        if (line && !line->hasSelectedText()) {
            Target target;
            if (line == plan_value_) target = plan_target_;
            for (size_t i = 0; i < hint_lines_.size(); ++i) {
                if (line == hint_lines_[i]) target = hint_targets_[i];
            }
            for (size_t i = 0; i < appointment_lines_.size(); ++i) {
                if (line == appointment_lines_[i]) {
                    // Appointment targets are built at click time from the id stored beside the
                    // line, so they always follow the last refresh_appointments.
                    target = {Target::Kind::Appointment, std::nullopt, 0, appointment_ids_[i]};
                }
            }
            if (target.kind != Target::Kind::None) {
                run_guarded(this, [&] { follow(target); });
            }
        }
    }
    // The base filter still sees every event, so the label receives its click as usual.
    return Page::eventFilter(watched, event);
}

// Emits the page name with a callback that gets the opened page; the callback positions that page
// only when it has the expected type.
void DashboardPage::follow(const Target& target) {
    switch (target.kind) {
    case Target::Kind::None:
        return;
    case Target::Kind::Plan:
        emit page_wanted(QStringLiteral("plan"), [target](Page& page) {
            auto* p = dynamic_cast<PlanenPage*>(&page);
            // Without both a class and a subject (the default target set by refresh_planning), the
            // planning page only opens and nothing is selected on it.
            if (p && target.subject_id > 0 && target.class_id) {
                p->show_class_subject(*target.class_id, target.subject_id);
            }
        });
        return;
    case Target::Kind::Backups:
        emit page_wanted(QStringLiteral("backups"), {});
        return;
    case Target::Kind::Appointment:
        emit page_wanted(QStringLiteral("termine"), [target](Page& page) {
            if (auto* p = dynamic_cast<TerminePage*>(&page))
                p->select_appointment(target.appointment_id);
        });
        return;
    }
}

std::optional<qint64> DashboardPage::counted_class() const {
    // For example item data 7 gives 7, while the "Alle Klassen" item (0) gives nullopt.
    const qint64 id = class_->currentData().toLongLong();
    return id > 0 ? std::optional<qint64>(id) : std::nullopt;
}

void DashboardPage::fill_classes() {
    std::vector<ClassRecord> classes;
    // When the read fails, the old list and selection stay as they are.
    if (!run_silently([&] { classes = TimetableStore(db_).list_classes(); })) return;
    // An unchanged list is left alone: refilling would lay the row out anew.
    bool same = class_->count() == int(classes.size()) + 1;
    for (int i = 0; same && i < int(classes.size()); ++i) {
        same = class_->itemData(i + 1).toLongLong() == classes[size_t(i)].id &&
               class_->itemText(i + 1) == classes[size_t(i)].name;
    }
    if (same) return;
    // Blocks currentIndexChanged while items are removed and added, so show_week is not run once
    // per change; refresh calls it afterwards anyway.
    const QSignalBlocker block(class_);
    const qint64 before = class_->currentData().toLongLong();
    while (class_->count() > 1) class_->removeItem(1);
    for (const ClassRecord& c : classes) class_->addItem(c.name, c.id);
    // The previous class is selected again by its id; if it is gone, findData returns -1 and the
    // chooser falls back to "Alle Klassen".
    const int at = class_->findData(before);
    class_->setCurrentIndex(at >= 0 ? at : 0);
}

void DashboardPage::refresh() {
    // The class list comes first so that counted_class and the class count read by
    // refresh_planning see the current classes; the backup hints are refilled before show_week
    // puts them into the hint lines.
    fill_classes();
    backup_hints_.clear();
    refresh_backup(backup_hints_);
    show_week();
    refresh_appointments();
}

void DashboardPage::set_active_week(const IsoWeek& week) {
    // The backup hints stay those of the last refresh; only the week's count and hints are
    // computed again.
    active_week_ = week;
    show_week();
}

void DashboardPage::show_week() {
    week_->setText(QStringLiteral("KW %1 · %2").arg(active_week_.week).arg(active_week_.year));
    // refresh_planning adds at most one hint and refresh_backup at most one, so the three hint
    // lines are never all filled.
    std::vector<Hint> hints;
    refresh_planning(hints);
    // The hints name unplanned lessons first, then the backup.
    for (const QString& text : backup_hints_) {
        hints.push_back({text, Target{Target::Kind::Backups, std::nullopt, 0, 0}});
    }
    // Lines without a hint get empty text, a None target and no tooltip, and are hidden, so a
    // click on a stale line can lead nowhere.
    for (size_t i = 0; i < hint_lines_.size(); ++i) {
        QLabel* line = hint_lines_[i];
        const bool used = i < hints.size();
        line->setText(used ? hints[i].text : QString());
        hint_targets_[i] = used ? hints[i].target : Target{};
        // A planning hint reuses the tooltip that refresh_planning has just put on the plan value.
        line->setToolTip(!used ? QString()
                         : hints[i].target.kind == Target::Kind::Backups
                             ? QStringLiteral("Klicken öffnet die Backups")
                             : plan_value_->toolTip());
        line->setVisible(used);
    }
    hint_card_->setVisible(!hints.empty());
}

void DashboardPage::refresh_backup(QStringList& hints) {
    LastBackup backup;
    // An unreadable folder is no backup: "–" and no hint.
    run_silently([&] { backup = find_last_backup(backups_dir()); });
    backup_value_->setText(breakable_text(last_backup_text(backup)));
    // The age is counted in days: a backup written 9 days ago gives the hint with 9, one written 6
    // days ago gives none.
    if (backup.usable()) {
        const qint64 age = backup_age_days(backup.modified, QDateTime::currentDateTime());
        if (age >= 7) hints << QStringLiteral("Letztes Backup liegt %1 Tage zurück.").arg(age);
    } else if (backup.state != LastBackup::State::None) {
        hints << QStringLiteral("Das neueste Backup lässt sich nicht wiederherstellen – bitte auf "
                                "der Seite „Backups“ ein neues anlegen.");
    }
}

void DashboardPage::refresh_planning(std::vector<Hint>& hints) {
    // Value, target and tooltip are reset first, so every early return below leaves "–" and a
    // click that opens the planning page unpositioned.
    plan_value_->setText(QStringLiteral("–"));
    plan_target_ = Target{Target::Kind::Plan, std::nullopt, 0, 0};
    plan_value_->setToolTip(QStringLiteral("Klicken öffnet die Wochenplanung"));
    // Without a class nothing can be planned yet (the planning page needs one).
    if (class_->count() <= 1) return;
    WeekOverview week;
    const bool read = run_silently(
        [&] { week = week_overview(db_, active_week_.year, active_week_.week, counted_class()); });
    // A failed read keeps the "–" and adds no hint.
    if (!read) return;
    plan_value_->setText(week_plan_text(week.counts));
    if (week.open.empty()) return;
    // A click opens the planning where lessons are open: the first class and
    // subject that has some (cells without a class are planned elsewhere).
    for (const OpenLessons& o : week.open) {
        // If no open entry has a class, plan_target_ keeps its default and the tooltip stays
        // generic, but the hint below is still added.
        if (!o.class_id) continue;
        plan_target_ = Target{Target::Kind::Plan, o.class_id, o.subject_id, 0};
        QString subject;
        QString cls;
        // When a lookup fails, its name stays empty in the tooltip.
        run_silently([&] {
            if (const auto s = TimetableStore(db_).get_subject(o.subject_id)) subject = s->name;
            if (const auto c = TimetableStore(db_).get_class(*o.class_id)) cls = c->name;
        });
        // convertFromPlainText escapes the names, so a subject or class name is never read as
        // markup.
        plan_value_->setToolTip(Qt::convertFromPlainText(
            QStringLiteral("Klicken öffnet die Planung: %1, Klasse %2").arg(subject, cls)));
        break;
    }
    const int open = week.counts.open();
    // The count chooses singular or plural: 1 gives "1 ungeplante Stunde", 3 gives "3 ungeplante
    // Stunden".
    const QString text =
        open == 1 ? QStringLiteral("Es gibt 1 ungeplante Stunde in dieser Woche.")
                  : QStringLiteral("Es gibt %1 ungeplante Stunden in dieser Woche.").arg(open);
    hints.push_back({text, plan_target_});
}

void DashboardPage::refresh_appointments() {
    std::vector<AppointmentRecord> upcoming;
    // A failed read leaves the list empty, so the page shows "Keine kommenden Termine.".
    run_silently([&] { upcoming = AppointmentStore(db_).list_upcoming_appointments(5); });
    no_appointments_->setVisible(upcoming.empty());
    // Lines that keep their text are left alone: an unchanged list is not
    // laid out and painted again.
    for (size_t i = 0; i < appointment_lines_.size(); ++i) {
        QLabel* line = appointment_lines_[i];
        const bool used = i < upcoming.size();
        // Unused lines keep id 0; they are hidden, so eventFilter never receives a click for them.
        appointment_ids_[i] = used ? upcoming[i].id : 0;
        line->setText(used ? breakable_text(upcoming_appointment_line(upcoming[i])) : QString());
        line->setVisible(used);
    }
}
