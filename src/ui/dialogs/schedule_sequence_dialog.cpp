/*
 * Builds the dialog that previews laying a sequence's entries into one class's lessons of its
 * subject, starting from a chosen date. The constructor loads the sequence and its subject name,
 * offers the classes that have the subject in the week of the next school day, sets the start to
 * that day, and calls update_preview, which runs again whenever class or date changes.
 * update_preview asks preview_sequence_schedule for the rows, marks occupied lessons as passed
 * over, and enables Einplanen only when every entry found a free lesson and no file is missing.
 * Accepting only closes; the caller reads class_id() and from().
 */
#include "ui/dialogs/schedule_sequence_dialog.h"

#include "ui/widgets/time_field.h"

#include "core/store_scheduling.h"
#include "core/store_sequences.h"
#include "core/store_timetable.h"
#include "core/lesson_calendar.h"
#include "core/sequence_scheduling.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Column indexes of the preview table; ColumnCount comes last, so it equals the number of columns.
enum Column { DateCol, DayCol, HourCol, TitleCol, StateCol, ColumnCount };

QTableWidgetItem* cell(const QString& text, bool passed_over) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    // A tooltip takes text that looks like markup as markup: the teacher's
    // titles are shown as typed.
    item->setToolTip(Qt::mightBeRichText(text)
                         ? QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped())
                         : text);
    if (passed_over) {
        // Passed-over rows are drawn faded, with alpha 120, and italic, so the lessons that
        // receive entries stand out.
        item->setForeground(QColor(215, 222, 234, 120));
        QFont font = item->font();
        font.setItalic(true);
        item->setFont(font);
    }
    return item;
}

QString plural(int n, const QString& one, const QString& many) {
    // plural(1, "Stunde", "Stunden") gives "1 Stunde", plural(3, ...) gives "3 Stunden".
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? one : many);
}

}  // namespace

ScheduleSequenceDialog::ScheduleSequenceDialog(Database& db, qint64 sequence_id, QWidget* parent)
    : QDialog(parent), db_(db), sequence_id_(sequence_id) {
    setWindowTitle(QStringLiteral("Sequenz einplanen"));
    setModal(true);
    resize(760, 560);

    // Without a sequence, title, subject and class list all stay empty, and the preview then
    // reports that no class has the subject.
    const auto sequence = SequenceStore(db_).get_sequence(sequence_id_);
    QString subject_name;
    if (sequence) {
        if (const auto s = TimetableStore(db_).get_subject(sequence->subject_id))
            subject_name = s->name;
    }

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);

    auto* head = new QLabel(this);
    head->setObjectName(QStringLiteral("schedule_head"));
    head->setTextFormat(Qt::RichText);
    head->setWordWrap(true);
    // Title and subject are the teacher's own text: escaped, they show as typed.
    head->setText(QStringLiteral("<b>%1</b> · Fach: <b>%2</b>")
                      .arg((sequence ? sequence->title : QString()).toHtmlEscaped(),
                           subject_name.toHtmlEscaped()));
    layout->addWidget(head);

    auto* hint = new QLabel(
        QStringLiteral("Jede Stunde der Sequenz kommt in die nächste Stunde der Klasse in diesem "
                       "Fach. Schulfreie Tage werden ausgelassen, schon geplante Stunden "
                       "übersprungen."),
        this);
    hint->setProperty("role", "muted");
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto* form = new QFormLayout;
    form->setHorizontalSpacing(12);
    class_ = new QComboBox(this);
    class_->setObjectName(QStringLiteral("schedule_class"));
    class_->setMinimumWidth(220);
    const QDate first_day = next_school_day(db_, QDate::currentDate());
    if (sequence) {
        for (const ClassRecord& c :
             classes_with_subject(db_, sequence->subject_id, iso_week_of(first_day))) {
            class_->addItem(c.name, c.id);
        }
    }
    form->addRow(QStringLiteral("Klasse"), class_);
    from_ = new_date_field(this);
    from_->setObjectName(QStringLiteral("schedule_from"));
    from_->setCalendarPopup(true);
    // The weekday in the field reads German whatever the system says.
    from_->setLocale(QLocale(QLocale::German, QLocale::Germany));
    from_->setDisplayFormat(QStringLiteral("ddd, dd.MM.yyyy"));
    from_->setMinimumWidth(220);
    // Set before dateChanged is connected below, so this first date triggers no preview of its
    // own.
    from_->setDate(first_day);
    form->addRow(QStringLiteral("Ab"), from_);
    layout->addLayout(form);

    table_ = new QTableWidget(0, ColumnCount, this);
    table_->setObjectName(QStringLiteral("schedule_preview"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Datum"), QStringLiteral("Tag"),
                                       QStringLiteral("Std."), QStringLiteral("Stunde"),
                                       QStringLiteral("Platz")});
    table_->verticalHeader()->setVisible(false);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    QHeaderView* header = table_->horizontalHeader();
    header->setSectionResizeMode(DateCol, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(DayCol, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(HourCol, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(TitleCol, QHeaderView::Stretch);
    header->setSectionResizeMode(StateCol, QHeaderView::ResizeToContents);
    layout->addWidget(table_, 1);

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("schedule_summary"));
    summary_->setWordWrap(true);
    summary_->setTextFormat(Qt::PlainText);
    layout->addWidget(summary_);

    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QStringLiteral("Einplanen"), QDialogButtonBox::AcceptRole);
    ok_->setObjectName(QStringLiteral("schedule_ok"));
    ok_->setProperty("role", "primary");
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Both signals are connected only after the fields are filled, then one explicit call draws
    // the first preview.
    connect(class_, &QComboBox::currentIndexChanged, this, [this] { update_preview(); });
    connect(from_, &QDateEdit::dateChanged, this, [this] { update_preview(); });
    update_preview();
}

std::optional<qint64> ScheduleSequenceDialog::class_id() const {
    // An empty box has index -1, which is reported as no class.
    if (class_->currentIndex() < 0) return std::nullopt;
    return class_->currentData().toLongLong();
}

QDate ScheduleSequenceDialog::from() const { return from_->date(); }

void ScheduleSequenceDialog::update_preview() {
    table_->setRowCount(0);
    // The table is cleared and OK disabled first, so every early return leaves nothing stale and
    // nothing to accept.
    ok_->setEnabled(false);
    const auto cls = class_id();
    if (!cls) {
        summary_->setText(QStringLiteral("Keine Klasse hat dieses Fach im Stundenplan. Trage es "
                                         "zuerst im Stundenplan mit einer Klasse ein."));
        return;
    }
    SchedulePreview preview;
    try {
        preview = preview_sequence_schedule(db_, sequence_id_, *cls, from());
    } catch (const std::exception& e) {
        summary_->setText(QStringLiteral("Die Vorschau lässt sich nicht berechnen: ") +
                          QString::fromUtf8(e.what()));
        return;
    }

    table_->setRowCount(static_cast<int>(preview.rows.size()));
    int row = 0, placed = 0, passed = 0;
    for (const ScheduleRow& r : preview.rows) {
        // An occupied row is only shown; the table marks it "belegt – wird übersprungen" and the
        // summary counts it as passed over.
        const bool over = r.occupied;
        QString title = r.title.trimmed();
        // Blank titles get a placeholder that tells an occupied lesson's plan from a sequence
        // entry.
        if (title.isEmpty()) title = over ? QStringLiteral("(Planung ohne Titel)")
                                          : QStringLiteral("(ohne Titel)");
        table_->setItem(row, DateCol, cell(r.lesson.date.toString(QStringLiteral("dd.MM.yyyy")), over));
        // value() yields an empty string for a weekday outside the list instead of failing.
        table_->setItem(row, DayCol, cell(WEEKDAYS.value(r.lesson.weekday), over));
        table_->setItem(row, HourCol, cell(QStringLiteral("%1.").arg(r.lesson.hour), over));
        table_->setItem(row, TitleCol, cell(title, over));
        table_->setItem(row, StateCol,
                        cell(over ? QStringLiteral("belegt – wird übersprungen") : QStringLiteral("frei"),
                             over));
        ++row;
        // Each row counts exactly once, so placed plus passed equals the number of rows.
        over ? ++passed : ++placed;
    }

    // The checks run in this order and each returns with OK disabled: no entries, too few free
    // lessons, missing files.
    if (preview.entries == 0) {
        summary_->setText(QStringLiteral("Die Sequenz hat noch keine Stunden."));
        return;
    }
    // Fewer free rows than entries, say 3 for 5 entries, means not every entry has a lesson, so
    // nothing may be scheduled.
    if (placed < preview.entries) {
        summary_->setText(QStringLiteral("Die Klasse hat ab diesem Tag keine Stunden dieses Fachs "
                                         "im Stundenplan."));
        return;
    }
    if (!preview.missing_files.isEmpty()) {
        summary_->setText(QStringLiteral("Diese Dateien fehlen; bitte ersetze sie zuerst in der "
                                         "Sequenz:\n") +
                          preview.missing_files.join(QLatin1Char('\n')));
        return;
    }
    // Here placed is at least entries, which is above 0, so a free row exists and first can be
    // dereferenced.
    const auto first = std::find_if(preview.rows.begin(), preview.rows.end(),
                                    [](const ScheduleRow& r) { return !r.occupied; });
    // The range runs from the first free row's date to the date of the last row, e.g. "4 Stunden
    // von … bis …".
    QString text = QStringLiteral("%1 von %2 bis %3.")
                       .arg(plural(placed, QStringLiteral("Stunde"), QStringLiteral("Stunden")),
                            short_date_label(first->lesson.date),
                            short_date_label(preview.rows.back().lesson.date));
    if (passed > 0) {
        // One passed-over lesson takes the singular sentence; two or more take the plural with
        // their count.
        text += QLatin1Char(' ') +
                (passed == 1 ? QStringLiteral("1 schon geplante Stunde wird übersprungen.")
                             : QStringLiteral("%1 schon geplante Stunden werden übersprungen.")
                                   .arg(passed));
    }
    summary_->setText(text);
    ok_->setEnabled(true);
}
