#include "card.h"

Card::Card(QWidget* parent, int padding) : QWidget(parent), body_(new QVBoxLayout(this)) {
    setProperty("role", "card");
    // A plain QWidget paints no style-sheet background without this.
    setAttribute(Qt::WA_StyledBackground, true);
    body_->setContentsMargins(padding, padding, padding, padding);
    body_->setSpacing(10);
}
