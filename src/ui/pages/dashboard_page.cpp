#include "dashboard_page.h"

#include "core/appointment_times.h"
#include "core/db.h"
#include "core/last_backup.h"
#include "core/paths.h"
#include "core/week_status.h"
#include "ui/guard.h"
#include "ui/main_window.h"
#include "ui/widgets/page_scroll.h"
#include "ui/widgets/surface.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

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

QLabel* list_line(QWidget* parent) {
    QLabel* l = label(QString(), "ListLine", parent);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->hide();
    return l;
}

QFrame* card(const char* name, int spacing, QWidget* parent) {
    auto* f = new Surface(parent);
    f->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(f);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(spacing);
    return f;
}

}  // namespace

DashboardPage::DashboardPage(Database& db, MainWindow& window, QWidget* parent)
    : Page(parent), db_(db), window_(window) {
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
    week_ = label(QString(), "Muted", content);
    head->addWidget(week_);
    root->addLayout(head);

    QFrame* status = card("Card", 10, content);
    status->layout()->addWidget(label(QStringLiteral("Status"), "SectionTitle", status));
    backup_value_ = add_row(status->layout(), QStringLiteral("Letztes Backup"), true);
    plan_value_ = add_row(status->layout(), QStringLiteral("Woche geplant"), false);
    plan_value_->setToolTip(QStringLiteral("Klicken öffnet die Wochenplanung"));
    plan_value_->setCursor(Qt::PointingHandCursor);
    plan_value_->installEventFilter(this);
    root->addWidget(status);

    hint_card_ = card("HintCard", 8, content);
    hint_card_->layout()->addWidget(label(QStringLiteral("Hinweise"), "SectionTitle", hint_card_));
    for (QLabel*& line : hint_lines_) {
        line = list_line(hint_card_);
        hint_card_->layout()->addWidget(line);
    }
    hint_card_->hide();
    root->addWidget(hint_card_);

    QFrame* appointments = card("Card", 8, content);
    appointments->layout()->addWidget(
        label(QStringLiteral("Nächste Termine"), "SectionTitle", appointments));
    for (QLabel*& line : appointment_lines_) {
        line = list_line(appointments);
        appointments->layout()->addWidget(line);
    }
    no_appointments_ = label(QStringLiteral("Keine kommenden Termine."), "Muted", appointments);
    appointments->layout()->addWidget(no_appointments_);
    root->addWidget(appointments);
    root->addStretch(1);
}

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
    static_cast<QVBoxLayout*>(card)->addLayout(row);
    return value;
}

bool DashboardPage::eventFilter(QObject* watched, QEvent* event) {
    // A click on the planning count opens the planning page; a drag that
    // selects the text for copying does not.
    if (watched == plan_value_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        !plan_value_->hasSelectedText()) {
        window_.set_page(QStringLiteral("plan"));
    }
    return Page::eventFilter(watched, event);
}

void DashboardPage::refresh() {
    backup_hints_.clear();
    refresh_backup(backup_hints_);
    show_week();
    refresh_appointments();
}

void DashboardPage::set_active_week(int year, int week) {
    Q_UNUSED(year);
    Q_UNUSED(week);
    show_week();
}

void DashboardPage::show_week() {
    week_->setText(QStringLiteral("KW %1 · %2").arg(window_.active_week).arg(window_.active_year));
    QStringList hints;
    refresh_planning(hints);
    // The hints name unplanned lessons first, then the backup.
    hints += backup_hints_;
    for (size_t i = 0; i < hint_lines_.size(); ++i) {
        QLabel* line = hint_lines_[i];
        const bool used = static_cast<qsizetype>(i) < hints.size();
        line->setText(used ? hints.at(static_cast<qsizetype>(i)) : QString());
        line->setVisible(used);
    }
    hint_card_->setVisible(!hints.isEmpty());
}

void DashboardPage::refresh_backup(QStringList& hints) {
    LastBackup backup;
    // An unreadable folder is no backup: "–" and no hint.
    run_silently([&] { backup = find_last_backup(backups_dir()); });
    backup_value_->setText(breakable_text(last_backup_text(backup)));
    if (backup.usable()) {
        const qint64 age = backup_age_days(backup.modified, QDateTime::currentDateTime());
        if (age >= 7) hints << QStringLiteral("Letztes Backup liegt %1 Tage zurück.").arg(age);
    } else if (backup.state != LastBackup::State::None) {
        hints << QStringLiteral("Das neueste Backup lässt sich nicht wiederherstellen – bitte auf "
                                "der Seite „Backups“ ein neues anlegen.");
    }
}

void DashboardPage::refresh_planning(QStringList& hints) {
    plan_value_->setText(QStringLiteral("–"));
    qint64 class_id = window_.active_class_id > 0 ? window_.active_class_id : 0;
    if (class_id == 0) {
        run_silently([&] {
            const std::vector<ClassRecord> classes = db_.list_classes();
            if (!classes.empty()) class_id = classes.front().id;
        });
    }
    if (class_id == 0) return;
    WeekPlanCounts counts;
    const bool read = run_silently([&] {
        const QString week_start = iso_week_start(window_.active_year, window_.active_week);
        counts = db_.count_week_plans(class_id, week_start);
    });
    if (!read) return;
    plan_value_->setText(week_plan_text(counts));
    if (counts.open() > 0) {
        hints << QStringLiteral("Es gibt %1 ungeplante Stunden in dieser Woche.").arg(counts.open());
    }
}

void DashboardPage::refresh_appointments() {
    std::vector<AppointmentRecord> upcoming;
    run_silently([&] { upcoming = db_.list_upcoming_appointments(5); });
    no_appointments_->setVisible(upcoming.empty());
    // Lines that keep their text are left alone: an unchanged list is not
    // laid out and painted again.
    for (size_t i = 0; i < appointment_lines_.size(); ++i) {
        QLabel* line = appointment_lines_[i];
        const bool used = i < upcoming.size();
        line->setText(used ? breakable_text(upcoming_appointment_line(upcoming[i])) : QString());
        line->setVisible(used);
    }
}
