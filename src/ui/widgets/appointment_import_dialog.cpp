/*
 * Shows a preview of a calendar-file import before anything is written. It lists each imported
 * appointment with its date, time, title and what will happen to it, followed by a summary of the
 * counts and the file's notes. The rows come from `import.file.rows` and their actions from
 * `import.actions`, matched by index, while the summary uses `import.counts`. The caller's store
 * step only runs when "Importieren" is clicked, through `accept_when_saved`.
 */
#include "ui/widgets/appointment_import_dialog.h"

#include "core/appointment_times.h"
#include "ui/widgets/save_on_accept.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QLabel* plain_label(const QString& text, QWidget* parent) {
    // Texts come from calendar files of unknown origin: never markup.
    auto* label = new QLabel(text, parent);
    // With word wrap, a long file name, summary or note breaks into lines.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Gives the text of the "Übernahme" column for each action.
QString status_text(AppointmentImportAction action) {
    switch (action) {
    case AppointmentImportAction::Add: return QStringLiteral("neu");
    case AppointmentImportAction::Update: return QStringLiteral("wird aktualisiert");
    case AppointmentImportAction::Unchanged: return QStringLiteral("schon vorhanden");
    case AppointmentImportAction::Keep: return QStringLiteral("von dir geändert – bleibt so");
    }
    // Reached only for a value outside the four listed actions: the column then stays empty.
    return {};
}

// For example, `part(3, "neu")` gives "3 neu".
QString part(int n, const QString& text) { return QStringLiteral("%1 %2").arg(n).arg(text); }

}  // namespace

AppointmentImportDialog::AppointmentImportDialog(QWidget* parent, const QString& file_name,
                                                 const AppointmentImport& import,
                                                 std::function<void()> store)
    : QDialog(parent), store_(std::move(store)) {
    setWindowTitle(QStringLiteral("Termine importieren"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->addWidget(plain_label(
        QStringLiteral("Termine aus „%1“:").arg(file_name), this));

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("import_appointments"));
    list_->setColumnCount(4);
    list_->setHeaderLabels({QStringLiteral("Datum"), QStringLiteral("Zeit"),
                            QStringLiteral("Titel"), QStringLiteral("Übernahme")});
    list_->setRootIsDecorated(false);
    // The list is a read-only preview, so rows cannot be selected.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setUniformRowHeights(true);
    // The end of a title tells the days of a trip apart ("Tag 2 von 5").
    list_->setTextElideMode(Qt::ElideMiddle);
    // With the last section not stretching, only the title column (2) takes the spare width.
    // Columns 0, 1 and 3 are sized to their contents after filling.
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    const auto& rows = import.file.rows;
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const ImportedAppointment& row = rows[i];
        const AppointmentPills pills =
            appointment_pills(row.starts_at, row.ends_at.isEmpty() ? std::nullopt
                                                                    : std::optional(row.ends_at));
        auto* item = new QTreeWidgetItem();
        item->setText(0, pills.date);
        item->setText(1, pills.time);
        item->setText(2, appointment_title(row.title));
        // The tooltip shows the full title, since the column may elide it. Any notes follow after
        // a newline, e.g. "Ausflug\nBus um acht".
        item->setToolTip(2, row.notes.isEmpty() ? row.title : row.title + QLatin1Char('\n') + row.notes);
        const AppointmentImportAction action =
            i < import.actions.size() ? import.actions[i] : AppointmentImportAction::Add;
        item->setText(3, status_text(action));
        if (action == AppointmentImportAction::Unchanged) {
            for (int c = 0; c < 4; ++c) {
                // Rows that change nothing are drawn in the dialog palette's disabled text brush
                // in all four columns.
                item->setForeground(c, palette().brush(QPalette::Disabled, QPalette::Text));
            }
        }
        if (action == AppointmentImportAction::Keep) {
            // Only the status column of a kept row is bold, pointing out that the teacher's own
            // change wins.
            QFont bold = item->font(3);
            bold.setBold(true);
            item->setFont(3, bold);
        }
        items << item;
    }
    // All items are added in one call once the loop has built them.
    list_->addTopLevelItems(items);
    for (int c : {0, 1, 3}) list_->resizeColumnToContents(c);
    layout->addWidget(list_, 1);

    const AppointmentImportCounts& n = import.counts;
    QStringList parts;
    // Only non-zero counts appear. For example, `added` 2 and `kept` 1 give "2 neu · 1 von dir
    // geändert, bleiben so". When all counts are zero, the text says the file has no appointments.
    if (n.added > 0) parts << part(n.added, QStringLiteral("neu"));
    if (n.updated > 0) parts << part(n.updated, QStringLiteral("werden aktualisiert"));
    if (n.unchanged > 0) parts << part(n.unchanged, QStringLiteral("schon vorhanden"));
    if (n.kept > 0) parts << part(n.kept, QStringLiteral("von dir geändert, bleiben so"));
    summary_ = plain_label(parts.isEmpty() ? QStringLiteral("Die Datei enthält keine Termine.")
                                           : parts.join(QStringLiteral(" · ")),
                           this);
    summary_->setObjectName(QStringLiteral("import_summary"));
    layout->addWidget(summary_);

    const QStringList notes = appointment_file_notes(import.file);
    notes_ = plain_label(notes.join(QLatin1Char('\n')), this);
    notes_->setObjectName(QStringLiteral("import_notes"));
    notes_->setProperty("role", "muted");
    // The notes label stays hidden when the file has no notes, so it takes no space.
    notes_->setVisible(!notes.isEmpty());
    layout->addWidget(notes_);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setProperty("role", "ghost");
    import_ = new QPushButton(QStringLiteral("Importieren"), this);
    import_->setObjectName(QStringLiteral("import_store"));
    import_->setProperty("role", "primary");
    import_->setDefault(true);
    // Unchanged and kept rows write nothing. Importing is therefore enabled only when at least one
    // appointment would be added or updated.
    import_->setEnabled(n.added + n.updated > 0);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(import_, &QPushButton::clicked, this, [this] {
        // The error heading and the stored step are handed over together. The dialog itself never
        // writes.
        accept_when_saved(*this, QStringLiteral("Konnte die Termine nicht importieren:"), store_);
    });
    buttons->addWidget(cancel);
    buttons->addWidget(import_);
    layout->addLayout(buttons);

    resize(760, 560);
}
