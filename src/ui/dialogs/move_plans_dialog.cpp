/*
 * Builds a preview for shifting a class's plans in one subject by one lesson: on when a lesson
 * falls out, back when one is gained. The constructor lays out head, hint, subject box, a
 * read-only three-column table and a summary, then calls update_preview, which runs again on every
 * subject change. update_preview asks preview_move_on or preview_move_back for the moves of the
 * chain built by chain(), fills table and summary, and enables the OK button only when there are
 * moves. Accepting only closes the dialog; the caller reads chain() to carry the moves out.
 */
#include "ui/dialogs/move_plans_dialog.h"

#include "core/db.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    // A tooltip takes text that looks like markup as markup: the teacher's
    // titles are shown as typed.
    item->setToolTip(Qt::mightBeRichText(text)
                         ? QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped())
                         : text);
    return item;
}

QString plan_title(const QString& title) {
    const QString t = title.trimmed();
    // A blank or whitespace-only title shows as "(ohne Titel)", so no row has an empty first
    // column.
    return t.isEmpty() ? QStringLiteral("(ohne Titel)") : t;
}

}  // namespace

MovePlansDialog::MovePlansDialog(Database& db, Direction direction, int year, int week,
                                 int weekday, int hour, const std::vector<SubjectChoice>& subjects,
                                 std::optional<qint64> class_id, const QString& class_name,
                                 QWidget* parent)
    : QDialog(parent),
      db_(db),
      direction_(direction),
      year_(year),
      week_(week),
      weekday_(weekday),
      hour_(hour),
      class_id_(class_id) {
    const bool on = direction_ == Direction::On;
    setWindowTitle(on ? QStringLiteral("Stunde fällt aus – Planung verschieben")
                      : QStringLiteral("Planung zurückziehen"));
    setModal(true);
    resize(680, 460);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);

    // The date lies weekday days after iso_week_monday's date for the week: weekday 0 is that day
    // itself, weekday 2 two days later.
    const QDate date = iso_week_monday(year, week).addDays(weekday);
    auto* head = new QLabel(this);
    head->setObjectName(QStringLiteral("move_head"));
    head->setTextFormat(Qt::RichText);
    head->setWordWrap(true);
    const QString slot = lesson_label(Lesson{date, weekday, hour});
    // A lesson without a class still names that in the head instead of leaving the field empty.
    const QString cls = class_name.isEmpty() ? QStringLiteral("ohne Klasse") : class_name;
    head->setText(QStringLiteral("<b>%1</b> · Klasse: <b>%2</b>")
                      .arg(slot.toHtmlEscaped(), cls.toHtmlEscaped()));
    layout->addWidget(head);

    auto* hint = new QLabel(
        on ? QStringLiteral("Diese Stunde fällt aus: Die Planung dieser Stunde und alle späteren Planungen "
                            "dieser Klasse in diesem Fach rücken um eine Stunde weiter.")
           : QStringLiteral("Diese Stunde kommt dazu: Alle späteren Planungen dieser Klasse in "
                            "diesem Fach rücken um eine Stunde nach vorn."),
        this);
    hint->setProperty("role", "muted");
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto* subject_row = new QHBoxLayout;
    subject_row->addWidget(new QLabel(QStringLiteral("Fach"), this));
    subject_ = new QComboBox(this);
    subject_->setObjectName(QStringLiteral("move_subject"));
    // Each entry carries the subject id as item data, which chain() reads back.
    for (const SubjectChoice& s : subjects) subject_->addItem(s.name, s.id);
    subject_row->addWidget(subject_, 1);
    layout->addLayout(subject_row);
    // Only a split cell offers a choice.
    subject_->setEnabled(subjects.size() > 1);

    table_ = new QTableWidget(0, 3, this);
    table_->setObjectName(QStringLiteral("move_preview"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Planung"), QStringLiteral("bisher"), QStringLiteral("neu")});
    table_->verticalHeader()->setVisible(false);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setWordWrap(false);
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    layout->addWidget(table_, 1);

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("move_summary"));
    summary_->setWordWrap(true);
    // Plain text, because the summary quotes a plan title and error texts that must not be read as
    // markup.
    summary_->setTextFormat(Qt::PlainText);
    layout->addWidget(summary_);

    auto* buttons = new QDialogButtonBox(this);
    // Only this button accepts; update_preview keeps it disabled until a preview with moves is
    // shown.
    ok_ = buttons->addButton(on ? QStringLiteral("Verschieben") : QStringLiteral("Zurückziehen"),
                             QDialogButtonBox::AcceptRole);
    ok_->setObjectName(QStringLiteral("move_ok"));
    ok_->setProperty("role", "primary");
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Connected before the first update_preview call, so every later subject change refreshes
    // table and summary.
    connect(subject_, &QComboBox::currentIndexChanged, this, [this] { update_preview(); });
    update_preview();
}

MoveChain MovePlansDialog::chain() const {
    // With no subjects in the box currentData is invalid and the subject id reads 0.
    return {subject_->currentData().toLongLong(), class_id_};
}

void MovePlansDialog::update_preview() {
    // The table is cleared and OK disabled first, so an error or an empty preview leaves no stale
    // rows and nothing to accept.
    table_->setRowCount(0);
    ok_->setEnabled(false);
    const bool on = direction_ == Direction::On;
    MovePreview preview;
    try {
        preview = on ? preview_move_on(db_, chain(), year_, week_, weekday_, hour_)
                     : preview_move_back(db_, chain(), year_, week_, weekday_, hour_);
    } catch (const std::exception& e) {
        // The exception text stands alone in the summary, with the table empty and OK disabled.
        summary_->setText(QString::fromUtf8(e.what()));
        return;
    }
    // Shown in calendar order, whichever order they are carried out in.
    std::vector<PlanMove> moves = preview.moves;
    // For a move on, the preview's list runs against the calendar and is reversed; a move back is
    // used as it comes.
    if (on) std::reverse(moves.begin(), moves.end());
    table_->setRowCount(static_cast<int>(moves.size()));
    for (int i = 0; i < static_cast<int>(moves.size()); ++i) {
        table_->setItem(i, 0, cell(plan_title(moves[i].title)));
        table_->setItem(i, 1, cell(lesson_label(moves[i].from)));
        table_->setItem(i, 2, cell(lesson_label(moves[i].to)));
    }
    if (moves.empty()) {
        summary_->setText(on ? QStringLiteral("Ab dieser Stunde gibt es keine Planungen in diesem "
                                              "Fach – es gibt nichts zu verschieben.")
                             : QStringLiteral("Nach dieser Stunde gibt es keine Planungen in "
                                              "diesem Fach – es gibt nichts zurückzuziehen."));
        return;
    }
    // After that reversal the last element is the latest plan in the calendar, whose target the
    // summary names.
    const PlanMove& last = moves.back();
    // One move reads "1 Planung rückt", four read "4 Planungen rücken".
    const QString count = moves.size() == 1
                              ? QStringLiteral("1 Planung rückt")
                              : QStringLiteral("%1 Planungen rücken").arg(moves.size());
    // A blank title drops the quoted part, so the sentence reads "Die letzte landet am" followed
    // by the target lesson.
    const QString last_title = last.title.trimmed();
    // The label ends in "Std.": no second full stop.
    summary_->setText(
        QStringLiteral("%1 um eine Stunde %2. Die letzte%3 landet am %4")
            .arg(count, on ? QStringLiteral("weiter") : QStringLiteral("nach vorn"),
                 last_title.isEmpty() ? QString() : QStringLiteral(" („%1“)").arg(last_title),
                 lesson_label(last.to)));
    ok_->setEnabled(true);
}
