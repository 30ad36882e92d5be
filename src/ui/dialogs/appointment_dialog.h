#pragma once

#include "core/appointment_times.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class TimeField;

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

    // Whether anything differs from what the dialog opened with.
    bool edited() const;

public slots:
    // Escape, "Abbrechen" or closing the window: typed input is not dropped
    // without asking.
    void reject() override;

private:
    void save_clicked();
    QStringList state() const;
    // Says what is wrong with a time field and puts the cursor there; true
    // when the field can be stored as it is.
    bool time_readable(TimeField* field, const QString& name);

    QLineEdit* title_ = nullptr;
    QDateEdit* date_ = nullptr;
    TimeField* start_ = nullptr;
    TimeField* end_ = nullptr;
    QStringList opened_with_;
    QPlainTextEdit* notes_ = nullptr;
    std::function<void(const AppointmentInput&)> store_;
    std::optional<AppointmentInput> result_;
};
