#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

// Shows the weekdays a command would mark school-free, with their names,
// before anything is stored. "Eintragen" stores them through `store`; the
// dialog closes only when that went through.
class SchoolFreePreviewDialog : public QDialog {
    Q_OBJECT
public:
    struct Day {
        QDate date;
        QString name;
        // The reason of a day that is already school-free; it keeps it.
        std::optional<QString> already;
    };

    SchoolFreePreviewDialog(QWidget* parent, const QString& title, const QString& intro,
                            std::vector<Day> days, const QStringList& notes,
                            std::function<void()> store);

    QTreeWidget* day_list() const { return list_; }
    QLabel* summary_label() const { return summary_; }
    QLabel* notes_label() const { return notes_; }
    QPushButton* enter_button() const { return enter_; }
    int new_days() const { return new_days_; }

private:
    std::function<void()> store_;
    QTreeWidget* list_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* notes_ = nullptr;
    QPushButton* enter_ = nullptr;
    int new_days_ = 0;
};
