#include "pill_button.h"

#include <QStyle>

PillButton::PillButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setProperty("role", "pill");
    setProperty("active", "false");
    setCursor(Qt::PointingHandCursor);
}

void PillButton::set_active(bool active) {
    if (is_active() == active) return;
    setProperty("active", active ? "true" : "false");
    // A changed dynamic property alone does not restyle a widget that was
    // styled already; one not yet styled takes it when it is first shown.
    if (!testAttribute(Qt::WA_WState_Polished)) return;
    style()->unpolish(this);
    style()->polish(this);
    update();
}

bool PillButton::is_active() const { return property("active").toString() == QLatin1String("true"); }
