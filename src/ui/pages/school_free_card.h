#pragma once

#include "core/db.h"
#include "ui/widgets/card.h"

class QComboBox;
class QPushButton;

// The setup page's card for school-free days that need no typing: the Land
// (kept in the store, so a backup carries it), a school year, and the
// commands that enter public holidays, import school holidays and list
// what is marked.
class SchoolFreeCard : public Card {
    Q_OBJECT
public:
    explicit SchoolFreeCard(Database& db, QWidget* parent = nullptr);

    // Shows the stored Land; called by the page's refresh.
    void refresh();

    QComboBox* land_combo() const { return land_; }
    QComboBox* year_combo() const { return year_; }

private:
    void land_chosen(int index);
    void enter_holidays();
    void import_holidays();
    void show_days();
    int school_year() const;

    Database& db_;
    QComboBox* land_ = nullptr;
    QComboBox* year_ = nullptr;
};
