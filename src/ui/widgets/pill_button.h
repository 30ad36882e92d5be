#pragma once

#include <QPushButton>

// A navigation button that can be marked active (role "pill", active "true"/"false").
class PillButton : public QPushButton {
    Q_OBJECT
public:
    explicit PillButton(const QString& text, QWidget* parent = nullptr);
    void set_active(bool active);
    bool is_active() const;
};
