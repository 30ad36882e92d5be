#pragma once

#include "core/appointment_times.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QTimeEdit;

// An appointment handed to the dialog for editing; no end is an empty text.
struct Appointment {
    qint64 id = 0;
    QString title;
    QString notes;
    QString starts_at;
    QString ends_at;
};

// Creates or edits one appointment. The dialog itself writes nothing: the
// caller passes the store step, which runs on "Speichern"; when it fails the
// dialog stays open with everything typed and says why.
class AppointmentDialog : public QDialog {
    Q_OBJECT
public:
    AppointmentDialog(QWidget* parent, const std::optional<Appointment>& appt);

    // What was saved; absent unless the dialog was accepted.
    const std::optional<AppointmentInput>& result() const { return result_; }

    void set_store(std::function<void(const AppointmentInput&)> store) { store_ = std::move(store); }

private:
    void save_clicked();

    QLineEdit* title_ = nullptr;
    QDateEdit* date_ = nullptr;
    QTimeEdit* start_ = nullptr;
    QTimeEdit* end_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    std::function<void(const AppointmentInput&)> store_;
    std::optional<AppointmentInput> result_;
};
