/*
 * Opens Qt's print preview for a week or for one weekday. The data is read before any window
 * opens, so a read failure throws and nothing is shown. run_preview adds a class combo box, a PDF
 * button and a label for unread parts to the preview dialog. Changing the class reads the data
 * again and refreshes the preview, and paintRequested always draws the current `data`. The lambdas
 * capture run_preview's locals by reference, which holds because exec_dialog blocks until the
 * dialog closes.
 */
#include "ui/widgets/print_week.h"

#include "core/store_timetable.h"
#include "core/week_print.h"
#include "ui/guard.h"
#include "ui/modal.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QToolBar>
#include <optional>

namespace {

// The suggested file is print_file_name in the home folder; cancelling the picker returns an empty
// path, and then nothing is written.
void save_pdf(QWidget* parent, const PrintWeek& data) {
    QString path = modal::save_file_name(parent, QStringLiteral("Als PDF speichern"),
                                         QDir::home().filePath(print_file_name(data)),
                                         QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty()) return;
    // Only a name without a suffix is changed; a name ending in another suffix is written as
    // typed.
    if (QFileInfo(path).suffix().isEmpty()) {
        // The file dialog asked about the name as typed, not about this one.
        path += QStringLiteral(".pdf");
        // Asked only when the completed name exists already; any answer but Yes writes nothing.
        if (QFileInfo::exists(path) &&
            modal::question(parent, QStringLiteral("Datei ersetzen?"),
                            QStringLiteral("„%1“ gibt es schon. Ersetzen?")
                                .arg(QFileInfo(path).fileName())) != QMessageBox::Yes) {
            return;
        }
    }
    write_print_week_pdf(data, path);
    modal::information(parent, QStringLiteral("PDF gespeichert"),
                       QStringLiteral("Das PDF wurde gespeichert:\n%1").arg(QDir::toNativeSeparators(path)));
}

void run_preview(QWidget* parent, Database& db, const IsoWeek& week, std::optional<int> weekday,
                 const QString& title) {
    // Empty means all classes, matching the combo's first entry, which carries no class id.
    std::optional<qint64> class_id;
    PrintWeek data = read_print_week(db, week, class_id, weekday);
    const std::vector<ClassRecord> classes = TimetableStore(db).list_classes();

    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(print_page_layout(data));
    printer.setDocName(QFileInfo(print_file_name(data)).completeBaseName());

    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    dialog.resize(1100, 760);
    // May be null; the class change checks it before refreshing.
    auto* preview = dialog.findChild<QPrintPreviewWidget*>();
    // The zoom field is an editable combo box: its line edit takes the
    // theme's field frame and padding a second time and hides the digits.
    dialog.setStyleSheet(QStringLiteral(
        "QComboBox QLineEdit { padding: 0; border: none; background: transparent; }"));

    auto* classes_label = new QLabel(QStringLiteral("Klasse:"), &dialog);
    auto* combo = new QComboBox(&dialog);
    combo->setObjectName(QString::fromLatin1(PRINT_CLASS_COMBO));
    // A class of 100 characters must not push the PDF button out of the row.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // About 18 characters stay visible, whatever the longest class name.
    combo->setMinimumContentsLength(18);
    combo->addItem(QStringLiteral("Alle Klassen"));
    // Each class stores its id as item data; the "all classes" entry has none, which the class
    // change reads as nullopt.
    for (const ClassRecord& c : classes) combo->addItem(c.name, c.id);
    auto* pdf = new QPushButton(QStringLiteral("Als PDF speichern…"), &dialog);
    pdf->setObjectName(QString::fromLatin1(PRINT_PDF_BUTTON));
    // Keeps Enter from pressing this button only because it has the focus.
    pdf->setAutoDefault(false);

    // What could not be read is missing on the page: said above it, not
    // left for the teacher to notice on paper.
    auto* unread = new QLabel(&dialog);
    unread->setObjectName(QStringLiteral("print_unread"));
    unread->setWordWrap(true);
    unread->setTextFormat(Qt::PlainText);
    // The text is set every time, but the label shows only when something could not be read.
    auto show_unread = [unread](const PrintWeek& shown) {
        unread->setText(QStringLiteral("Nicht alles ließ sich lesen; es fehlt auf dem Blatt:\n") +
                        shown.unread.join(QLatin1Char('\n')));
        unread->setVisible(!shown.unread.isEmpty());
    };
    show_unread(data);

    // A row of their own above the pages: the preview's tool bar is full
    // already in a small window.
    if (auto* box = qobject_cast<QBoxLayout*>(dialog.layout())) {
        auto* row = new QHBoxLayout();
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(8);
        row->addWidget(classes_label);
        row->addWidget(combo);
        row->addStretch(1);
        row->addWidget(pdf);
        box->insertLayout(0, row);
        unread->setContentsMargins(12, 0, 12, 8);
        box->insertWidget(1, unread);
    } else if (auto* bar = dialog.findChild<QToolBar*>()) {
        bar->addSeparator();
        bar->addWidget(classes_label);
        bar->addWidget(combo);
        bar->addSeparator();
        bar->addWidget(pdf);
        bar->addWidget(unread);
    }

    // Draws whatever `data` holds when the preview asks, so the class change only has to replace
    // `data` and request an update.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
        run_guarded(&dialog, [&] { draw_print_week(*target, data); });
    });
    // The order matters: `data`, the label and the document name are updated before updatePreview,
    // which asks for a repaint through paintRequested.
    QObject::connect(combo, &QComboBox::currentIndexChanged, &dialog, [&](int index) {
        run_guarded(&dialog, [&] {
            const QVariant id = combo->itemData(index);
            class_id = id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
            data = read_print_week(db, week, class_id, weekday);
            show_unread(data);
            printer.setDocName(QFileInfo(print_file_name(data)).completeBaseName());
            if (preview) preview->updatePreview();
        });
    });
    // Saves the data for the class shown at the moment of the click.
    QObject::connect(pdf, &QPushButton::clicked, &dialog,
                     [&] { run_guarded(&dialog, [&] { save_pdf(&dialog, data); }); });
    // Blocks until the dialog closes; only then do the locals captured by reference go away.
    modal::exec_dialog(dialog);
}

}  // namespace

void print_week(QWidget* parent, Database& db, const IsoWeek& week) {
    run_preview(parent, db, week, std::nullopt,
                QStringLiteral("Woche drucken – KW %1 · %2").arg(week.week).arg(week.year));
}

void print_day(QWidget* parent, Database& db, const QDate& date) {
    const IsoWeek week = iso_week_of(date);
    // dayOfWeek runs from 1 for Monday to 7 for Sunday, so the index runs 0 to 6. Example: a
    // Saturday gives 6 − 1 = 5, which is above 4 and throws.
    const int weekday = date.dayOfWeek() - 1;
    if (weekday > 4) {
        throw std::runtime_error("Am Wochenende gibt es keinen Tagesplan zu drucken.");
    }
    // The title names the weekday from WEEKDAYS by the same 0-based index, followed by the date.
    run_preview(parent, db, week, weekday,
                QStringLiteral("Tag drucken – %1, %2")
                    .arg(WEEKDAYS.value(weekday), date.toString(QStringLiteral("dd.MM.yyyy"))));
}
