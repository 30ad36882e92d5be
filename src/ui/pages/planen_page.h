#pragma once

#include "core/calendar.h"
#include "ui/page.h"
#include "ui/widgets/lesson_plan_dialog.h"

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

// One timetable cell as the planning page lists it.
struct PlanenSlot {
    int weekday = 0;
    int hour = 0;
    qint64 subject_id = 0;  // the chosen subject, also when the cell holds it as split subject
    QString subject_name;   // "Main" or "Main / Split"
};

// Lists one subject's lessons of a week for a class, each with its plan, and
// stores what the lesson plan dialog returns, files included.
class PlanenPage : public Page {
    Q_OBJECT
public:
    explicit PlanenPage(Database& db, QWidget* parent = nullptr);

    Operations offers() const override { return ActiveWeek | ActiveClass; }
    void set_active_week(int year, int week) override;
    void set_active_class(qint64 class_id) override;

    IsoWeek page_week() const { return week_; }
    std::optional<qint64> page_class() const { return page_class_; }
    qint64 list_class() const { return list_class_; }

    std::vector<PlanenSlot> fetch_slots(qint64 subject_id, qint64 class_id);
    // The slot's plan of the page week, whatever class it carries: a plan
    // written on the timetable or day page must not be overwritten unseen.
    std::optional<ExistingPlan> fetch_plan_for_slot(qint64 class_id, const PlanenSlot& slot);
    std::optional<qint64> get_plan_rowid(qint64 class_id, const PlanenSlot& slot);
    void refresh_list();
    // The dialog round trip for one slot.
    void open(const PlanenSlot& slot);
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
    void clear_cards();
    QWidget* build_card(const PlanenSlot& slot, const std::optional<ExistingPlan>& plan);
    std::optional<qint64> selected_id(QComboBox* combo) const;
    void style_popup(QComboBox* combo);

    Database& db_;
    IsoWeek week_;
    std::optional<qint64> page_class_;
    qint64 list_class_ = 0;
    bool suppress_ = false;

    QComboBox* week_combo_ = nullptr;
    QComboBox* class_combo_ = nullptr;
    QComboBox* subject_combo_ = nullptr;
    QCheckBox* only_filled_ = nullptr;
    QPushButton* prev_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* show_ = nullptr;
    QPushButton* export_ = nullptr;
    QLabel* hint_ = nullptr;
    QVBoxLayout* card_column_ = nullptr;
    QList<QWidget*> cards_;
};
