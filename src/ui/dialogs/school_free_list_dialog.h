#pragma once

#include "core/store_timetable.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

// The school-free days of a period with their reasons; several can be chosen
// and removed at once, after a question.
class SchoolFreeListDialog : public QDialog {
    Q_OBJECT
public:
    using Load = std::function<std::vector<SchoolFreeDay>()>;
    using Remove = std::function<void(const QStringList& dates)>;

    // `load` runs at once; what it throws goes to the caller.
    SchoolFreeListDialog(QWidget* parent, const QString& title, Load load, Remove remove);

    QTreeWidget* day_list() const { return list_; }
    QPushButton* remove_button() const { return remove_; }

private:
    void fill();
    void remove_clicked();

    Load load_;
    Remove remove_days_;
    QTreeWidget* list_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* remove_ = nullptr;
};
