#pragma once

#include "core/db.h"
#include "ui/page.h"

#include <optional>

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;

// Teaching sequences: the list (all or one subject's), the details of the
// active sequence and its lesson entries with their files and the PDF.
class SequenzenPage : public Page {
    Q_OBJECT
public:
    explicit SequenzenPage(Database& db, QWidget* parent = nullptr);

    Operations offers() const override { return Refresh; }
    void refresh() override;
    bool may_close() override { return settle_edits(); }

    std::optional<qint64> active_sequence() const { return active_; }
    // Shows the sequence with its details and selects the entry (when
    // given); a subject filter that hides the sequence opens to all.
    void select_sequence_entry(qint64 sequence_id, std::optional<qint64> entry_id = std::nullopt);

private:
    void build();
    // Reads the lists and the active sequence's details from the store.
    void reload();
    void tune_popup(QComboBox* combo);
    void fill_subject_combos();
    void sequence_chosen(QListWidgetItem* item);
    // Marks the sequence in the list without announcing it.
    void show_chosen(std::optional<qint64> sequence_id);
    void switch_after_question(std::optional<qint64> target, qint64 editing);
    // Before the details make way for another sequence (or a PDF, a
    // scheduling, the window closing): unsaved changes are saved or
    // discarded as the teacher answers. False: stay as it is.
    bool settle_edits();
    void load_details(qint64 sequence_id);
    bool details_edited() const;
    void clear_details();
    void set_details_enabled(bool enabled);
    void update_entry_buttons();
    void rebuild_entries();
    std::optional<qint64> current_entry() const;
    void select_entry(qint64 entry_id);

    void new_sequence();
    void delete_sequence();
    bool save_sequence();
    void add_entry();
    void edit_entry();
    void duplicate_entry();
    void delete_entry();
    void move_entry(bool up);
    void entry_menu(const QPoint& pos);
    void export_pdf();
    void schedule();
    void take_back_schedule();
    void update_schedule_buttons();

    Database& db_;
    std::optional<qint64> active_;
    // The store as the page last read it; a visit finding it unchanged
    // keeps the page as the teacher left it.
    std::optional<Database::Version> read_at_;
    // The details as loaded, to tell what the teacher has typed since.
    struct Loaded {
        qint64 id = 0;
        QString title;
        QString description;
        qint64 subject = 0;
    };
    std::optional<Loaded> loaded_;

    QComboBox* filter_ = nullptr;
    QListWidget* sequences_ = nullptr;
    QPushButton* new_ = nullptr;
    QPushButton* delete_ = nullptr;
    QLineEdit* title_ = nullptr;
    QComboBox* subject_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QPushButton* save_ = nullptr;
    QListWidget* entries_ = nullptr;
    QPushButton* pdf_ = nullptr;
    QPushButton* schedule_ = nullptr;
    QPushButton* take_back_ = nullptr;
    QPushButton* add_entry_ = nullptr;
    QPushButton* edit_entry_ = nullptr;
    QPushButton* delete_entry_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* down_ = nullptr;
};
