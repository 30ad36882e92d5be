/*
 * A modal dialog that previews the weekdays about to be entered as school-free. Each given day
 * becomes a row with its date and name. Days that are already school-free are greyed out and show
 * the reason they keep. A summary sentence counts the new and the kept days. The constructor does
 * all the work: new_days_ is counted while the list is filled, and it then sets the summary's
 * wording and whether the enter button is enabled. Cancel rejects without calling store_, while
 * enter hands store_ to accept_when_saved.
 */
#include "ui/widgets/school_free_preview_dialog.h"

#include "core/holidays.h"
#include "ui/widgets/save_on_accept.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Picks the German singular or plural, e.g. 1 gives "1 Tag" and 3 gives "3 Tage".
QString days_text(int n) {
    return n == 1 ? QStringLiteral("1 Tag") : QStringLiteral("%1 Tage").arg(n);
}

QLabel* plain_label(const QString& text, QWidget* parent) {
    // Names come from calendar files of unknown origin: never markup.
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

SchoolFreePreviewDialog::SchoolFreePreviewDialog(QWidget* parent, const QString& title,
                                                 const QString& intro, std::vector<Day> days,
                                                 const QStringList& notes,
                                                 std::function<void()> store)
    : QDialog(parent), store_(std::move(store)) {
    setWindowTitle(title);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->addWidget(plain_label(intro, this));

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("preview_days"));
    list_->setColumnCount(2);
    list_->setHeaderLabels({QStringLiteral("Datum"), QStringLiteral("Name")});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setUniformRowHeights(true);
    list_->setTextElideMode(Qt::ElideRight);
    list_->header()->setStretchLastSection(true);
    // Counts the kept days here, while new_days_ counts the others; both counts feed the summary
    // below.
    int already = 0;
    for (const Day& d : days) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, holiday_date_text(d.date));
        if (d.already) {
            ++already;
            // An empty reason still marks the day as kept, only without naming a reason; e.g. name
            // "Herbst" with reason "Ferien" reads "Herbst (schon schulfrei: Ferien)".
            const QString kept = d.already->isEmpty()
                                     ? QStringLiteral("schon schulfrei")
                                     : QStringLiteral("schon schulfrei: %1").arg(*d.already);
            item->setText(1, QStringLiteral("%1 (%2)").arg(d.name, kept));
            // Both columns take the palette's disabled text brush, so kept rows look inactive
            // while the items themselves stay as they are.
            item->setForeground(0, palette().brush(QPalette::Disabled, QPalette::Text));
            item->setForeground(1, palette().brush(QPalette::Disabled, QPalette::Text));
        } else {
            ++new_days_;
            item->setText(1, d.name);
        }
        // The name column elides on the right, so the tooltip carries the full text, including the
        // kept note.
        item->setToolTip(1, item->text(1));
    }
    list_->resizeColumnToContents(0);
    // Gives 16 pixels beyond the widest date, so the dates don't press against the names.
    list_->setColumnWidth(0, list_->columnWidth(0) + 16);
    layout->addWidget(list_, 1);

    QString summary;
    // Three cases: no days at all, only kept days, or some new days plus an optional sentence
    // about kept ones; e.g. 3 new and 1 kept gives "3 Tage werden als schulfrei eingetragen. 1 Tag
    // ist es schon und behält ihren Grund."
    if (days.empty()) {
        summary = QStringLiteral("Es gibt keine Wochentage einzutragen.");
    } else if (new_days_ == 0) {
        summary = QStringLiteral("Alle %1 sind schon als schulfrei eingetragen.")
                      .arg(days_text(already));
    } else {
        summary = QStringLiteral("%1 %2 als schulfrei eingetragen.")
                      .arg(days_text(new_days_),
                           new_days_ == 1 ? QStringLiteral("wird") : QStringLiteral("werden"));
        if (already > 0) {
            summary += QStringLiteral(" %1 %2 es schon und %3 ihren Grund.")
                           .arg(days_text(already),
                                already == 1 ? QStringLiteral("ist") : QStringLiteral("sind"),
                                already == 1 ? QStringLiteral("behält") : QStringLiteral("behalten"));
        }
    }
    summary_ = plain_label(summary, this);
    summary_->setObjectName(QStringLiteral("preview_summary"));
    layout->addWidget(summary_);

    notes_ = plain_label(notes.join(QLatin1Char('\n')), this);
    notes_->setObjectName(QStringLiteral("preview_notes"));
    notes_->setProperty("role", "muted");
    // Without notes the label is hidden, so it leaves no empty gap above the buttons.
    notes_->setVisible(!notes.isEmpty());
    layout->addWidget(notes_);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setProperty("role", "ghost");
    enter_ = new QPushButton(QStringLiteral("Eintragen"), this);
    enter_->setObjectName(QStringLiteral("preview_enter"));
    enter_->setProperty("role", "primary");
    enter_->setDefault(true);
    // When the list is empty or every day is kept, there is nothing to store, so enter stays
    // disabled.
    enter_->setEnabled(new_days_ > 0);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(enter_, &QPushButton::clicked, this, [this] {
        // Storing goes through accept_when_saved, which is given the dialog, a failure heading and
        // store_.
        accept_when_saved(*this, QStringLiteral("Konnte die schulfreien Tage nicht eintragen:"),
                          store_);
    });
    buttons->addWidget(cancel);
    buttons->addWidget(enter_);
    layout->addLayout(buttons);

    resize(560, 520);
}
