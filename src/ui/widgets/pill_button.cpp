#include "pill_button.h"

#include <QStyle>

PillButton::PillButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setProperty("role", "pill");
    setProperty("active", "false");
    setCursor(Qt::PointingHandCursor);
}

void PillButton::set_active(bool active) {
    setProperty("active", active ? "true" : "false");
    // A changed dynamic property alone does not restyle the widget.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

bool PillButton::is_active() const { return property("active").toString() == QLatin1String("true"); }
