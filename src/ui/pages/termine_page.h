#pragma once

#include "core/store_appointments.h"
#include "ui/page.h"

#include <optional>
#include <vector>

class AppointmentDelegate;
class AppointmentListModel;
class QLabel;
class QListView;
class QPushButton;

// The teacher's appointments, in time order, with the commands to create,
// edit and delete them and to exchange them as calendar files.
class TerminePage : public Page {
    Q_OBJECT
public:
    explicit TerminePage(Database& db, QWidget* parent = nullptr);

    Operations offers() const override { return Refresh; }
    void refresh() override;
    // Selects the appointment and scrolls to it; an unknown id selects nothing.
    void select_appointment(qint64 id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void new_clicked();
    void edit_clicked();
    void delete_clicked();
    void import_clicked();
    void export_clicked();
    void update_buttons();
    // Scrolls to the first appointment from today on and selects it.
    void show_today();
    const AppointmentRecord* current_row() const;

    Database& db_;
    QListView* list_ = nullptr;
    AppointmentListModel* model_ = nullptr;
    AppointmentDelegate* delegate_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* past_ = nullptr;  // how many past appointments lie above
    std::optional<Database::Version> read_at_;  // of the list shown
    QPushButton* edit_ = nullptr;
    QPushButton* delete_ = nullptr;
};
