#pragma once

#include "core/calendar.h"
#include "ui/page.h"
#include "ui/widgets/elided_text.h"
#include "core/store_timetable.h"
#include "core/plan_files.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class Database;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Lists one subject's lessons of a week for a class, each with its plan, and
// stores what the lesson plan dialog returns, files included.
class PlanenPage : public Page {
    Q_OBJECT
public:
    explicit PlanenPage(Database& db, QWidget* parent = nullptr);

    Operations offers() const override { return ActiveWeek | ActiveClass; }
    void set_active_week(const IsoWeek& week) override;
    void set_active_class(qint64 class_id) override;

    IsoWeek page_week() const { return week_; }
    std::optional<qint64> page_class() const { return page_class_; }
    qint64 list_class() const { return list_class_; }
    qint64 list_subject() const { return list_subject_; }

    // Lists the lessons of the chosen class and subject ("Anzeigen").
    void refresh_list();
    // Chooses the class and subject and lists their lessons of the page week.
    void show_class_subject(qint64 class_id, qint64 subject_id);
    // The dialog round trip for one listed lesson.
    void open(const SubjectLesson& lesson);
    // Asks for a folder and exports the page week's attachments of the class.
    void export_week();

    static QString weekday_label(int weekday);

    QComboBox* week_list() const { return week_combo_; }
    QComboBox* class_list() const { return class_combo_; }
    QComboBox* subject_list() const { return subject_combo_; }
    QCheckBox* only_filled() const { return only_filled_; }
    QPushButton* prev_button() const { return prev_; }
    QPushButton* next_button() const { return next_; }
    QPushButton* show_button() const { return show_; }
    QPushButton* export_button() const { return export_; }
    QLabel* hint() const { return hint_; }
    // The cards on show, in slot order.
    QList<QWidget*> cards() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void fill_week_list();
    void select_page_week();
    void fill_classes();
    void fill_subjects();
    void select_page_class();
    void apply_defaults();
    void week_chosen(int index);
    void hand_on_week(const IsoWeek& w);
    void show_hint(const QString& text);
    void show_lessons(qint64 class_id, qint64 subject_id);
    void clear_cards();
    QWidget* build_card(const SubjectLesson& lesson, const std::optional<StoredPlan>& plan);
    std::optional<qint64> selected_id(QComboBox* combo) const;
    void style_popup(QComboBox* combo);

    Database& db_;
    IsoWeek week_;
    std::optional<qint64> page_class_;
    // The class and subject of the cards on show: a save redraws these,
    // whatever the lists say meanwhile.
    qint64 list_class_ = 0;
    qint64 list_subject_ = 0;
    // The subject chosen last, kept across a refill of the list.
    std::optional<qint64> page_subject_;
    bool suppress_ = false;

    QComboBox* week_combo_ = nullptr;
    ElidedComboBox* class_combo_ = nullptr;
    ElidedComboBox* subject_combo_ = nullptr;
    QCheckBox* only_filled_ = nullptr;
    QPushButton* prev_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* show_ = nullptr;
    QPushButton* export_ = nullptr;
    QLabel* hint_ = nullptr;
    QVBoxLayout* card_column_ = nullptr;
    QList<QWidget*> cards_;
};
