#pragma once

#include "core/appointment_ics.h"

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;

// Shows what importing a calendar file would do, appointment by
// appointment, before anything is stored: new, updated, unchanged, or kept
// as the teacher changed it. "Importieren" stores through `store`; the
// dialog closes only when that went through.
class AppointmentImportDialog : public QDialog {
    Q_OBJECT
public:
    AppointmentImportDialog(QWidget* parent, const QString& file_name,
                            const AppointmentImport& import, std::function<void()> store);

    QTreeWidget* appointment_list() const { return list_; }
    QLabel* summary_label() const { return summary_; }
    QLabel* notes_label() const { return notes_; }
    QPushButton* import_button() const { return import_; }

private:
    std::function<void()> store_;
    QTreeWidget* list_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* notes_ = nullptr;
    QPushButton* import_ = nullptr;
};
