#pragma once

#include "core/appointment_times.h"
#include "core/store_appointments.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <optional>
#include <vector>

class QListView;

// The appointments of the list, one row each, in the order given. The texts
// an entry shows are made when the view asks for them, so years of
// appointments cost nothing until they scroll into sight.
class AppointmentListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        DatePillRole,  // "14.03.2025"
        TimePillRole,  // "08:00–09:30"
        TitleRole,     // the trimmed title or "(ohne Titel)"
        NoteRole,      // the note on one line, empty when there is none
    };

    using QAbstractListModel::QAbstractListModel;

    // Replaces every row (and so drops the selection).
    void set_rows(std::vector<AppointmentRecord> rows);
    const std::vector<AppointmentRecord>& rows() const { return rows_; }
    const AppointmentRecord* row_at(int row) const;
    // The row showing the appointment, or -1.
    int row_of(qint64 id) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const AppointmentPills& pills_of(int row) const;

    std::vector<AppointmentRecord> rows_;
    mutable std::vector<std::optional<AppointmentPills>> pills_;
};

// Paints an entry as a card: the date and time pills, the title wrapped over
// as many lines as it needs, and the note when there is one. Entries are 74
// pixels high, 92 with a note, and taller where a long title needs it.
class AppointmentDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit AppointmentDelegate(QListView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The width the entries' texts wrap at changed: heights are measured anew.
    void forget_heights();

private:
    int text_width() const;
    int measure(const QModelIndex& index, int width) const;

    QListView* view_;
    // The view asks for every entry's height at each layout and for a
    // visible one at each paint; measuring wrapped text is the dear part.
    mutable std::vector<int> heights_;
    mutable int measured_width_ = -1;
};
