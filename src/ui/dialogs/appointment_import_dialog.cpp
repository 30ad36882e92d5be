/*
 * Fills a preview of a calendar import. It shows one row per imported appointment with its date,
 * time, title and the action the import would take. Below the rows come a line of counts and a
 * footer with the file's notes and the Importieren button. The actions are taken from
 * AppointmentImport and matched to rows by index; the dialog only displays them. The footer from
 * add_preview_footer calls store_ when Importieren is pressed, and that button is enabled only
 * when at least one appointment is new or updated.
 */
#include "ui/dialogs/appointment_import_dialog.h"

#include "core/appointment_times.h"
#include "ui/dialogs/preview_footer.h"
#include "ui/widgets/teacher_text.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Gives the text for the Übernahme column. A value outside the four cases falls through to an
// empty text.
QString status_text(AppointmentImportAction action) {
    switch (action) {
    case AppointmentImportAction::Add: return QStringLiteral("neu");
    case AppointmentImportAction::Update: return QStringLiteral("wird aktualisiert");
    case AppointmentImportAction::Unchanged: return QStringLiteral("schon vorhanden");
    case AppointmentImportAction::Keep: return QStringLiteral("von dir geändert – bleibt so");
    }
    return {};
}

// For example, part(3, "neu") gives "3 neu".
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
    // The rows are for reading only: nothing can be selected.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setUniformRowHeights(true);
    // The end of a title tells the days of a trip apart ("Tag 2 von 5").
    list_->setTextElideMode(Qt::ElideMiddle);
    list_->header()->setStretchLastSection(false);
    // Only the title column stretches; columns 0, 1 and 3 are sized to their contents once all
    // rows exist.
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
        // The tooltip carries the full title, since the column may cut it in the middle, with the
        // notes on a second line when there are any.
        item->setToolTip(2, row.notes.isEmpty() ? row.title : row.title + QLatin1Char('\n') + row.notes);
        const AppointmentImportAction action =
            i < import.actions.size() ? import.actions[i] : AppointmentImportAction::Add;
        item->setText(3, status_text(action));
        // Rows the import leaves untouched are greyed in all four columns, while rows kept as the
        // teacher changed them get a bold status instead.
        if (action == AppointmentImportAction::Unchanged) {
            for (int c = 0; c < 4; ++c) {
                item->setForeground(c, palette().brush(QPalette::Disabled, QPalette::Text));
            }
        }
        if (action == AppointmentImportAction::Keep) {
            QFont bold = item->font(3);
            bold.setBold(true);
            item->setFont(3, bold);
        }
        items << item;
    }
    list_->addTopLevelItems(items);
    for (int c : {0, 1, 3}) list_->resizeColumnToContents(c);
    layout->addWidget(list_, 1);

    const AppointmentImportCounts& n = import.counts;
    QStringList parts;
    if (n.added > 0) parts << part(n.added, QStringLiteral("neu"));
    if (n.updated > 0) parts << part(n.updated, QStringLiteral("werden aktualisiert"));
    if (n.unchanged > 0) parts << part(n.unchanged, QStringLiteral("schon vorhanden"));
    if (n.kept > 0) parts << part(n.kept, QStringLiteral("von dir geändert, bleiben so"));
    // Counts of zero are left out. For example, 2 added and 1 kept give "2 neu · 1 von dir
    // geändert, bleiben so". When every count is zero, the label says the file holds no
    // appointments.
    summary_ = plain_label(parts.isEmpty() ? QStringLiteral("Die Datei enthält keine Termine.")
                                           : parts.join(QStringLiteral(" · ")),
                           this);
    summary_->setObjectName(QStringLiteral("import_summary"));
    layout->addWidget(summary_);

    const PreviewFooter footer =
        add_preview_footer(*this, *layout, appointment_file_notes(import.file), QStringLiteral("Importieren"),
                           QStringLiteral("Konnte die Termine nicht importieren:"), [this] { store_(); });
    notes_ = footer.notes;
    notes_->setObjectName(QStringLiteral("import_notes"));
    import_ = footer.store;
    import_->setObjectName(QStringLiteral("import_store"));
    // Unchanged and kept appointments give nothing to store, so the button stays off when they are
    // all there is.
    import_->setEnabled(n.added + n.updated > 0);

    resize(760, 560);
}
