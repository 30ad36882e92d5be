#pragma once

#include "core/appointment_times.h"
#include "core/store_appointments.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <memory>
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
    // Whether the entry shows a note line, without making the line.
    bool has_note(int row) const;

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
//
// Measuring wrapped text is the dear part of a list of years of
// appointments, and most entries never scroll into sight. So an entry counts
// with its least height until it is measured: the entries around the one the
// list opens at are measured before it is laid out, the rest a batch at a
// time while the program is idle, and any entry at the latest when it is
// painted. When a measured entry turns out taller, the list is laid out
// anew with the entry at the top of the viewport kept in its place.
class AppointmentDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit AppointmentDelegate(QListView* view);
    ~AppointmentDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Measures the entries a viewport around `row` can show, so that laying
    // the list out and scrolling to `row` places it right. True when one of
    // them is taller than the list's layout assumed.
    bool measure_near(int row);
    // The width the entries' texts wrap at changed: heights are measured
    // anew, around the entry at the top, which stays in place.
    void width_changed();
    void forget_heights();

private:
    int text_width() const;
    void sync_width() const;
    int least_height(int row) const;
    int measure(const QModelIndex& index, int width) const;
    // Measures `row` if it is not yet; true when it is taller than its least height.
    bool measure_row(int row) const;
    void schedule_batch() const;
    void measure_batch();
    QModelIndex top_entry() const;
    void relayout_keeping_top();

    struct Metrics;
    const Metrics& metrics(const QFont& base) const;

    QListView* view_;
    mutable std::unique_ptr<Metrics> metrics_;
    // 0: not measured yet.
    mutable std::vector<int> heights_;
    mutable int measured_width_ = -1;
    mutable int next_unmeasured_ = 0;
    // A measured entry is taller than the layout shown assumed.
    mutable bool layout_stale_ = false;
    // ... and one painted is.
    mutable bool shown_stale_ = false;
    mutable bool batch_scheduled_ = false;
};
