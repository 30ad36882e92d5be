/*
 * Card gives a Surface a vertical body layout with even padding.
 */
#include "card.h"

Card::Card(QWidget* parent, int padding) : Surface(parent), body_(new QVBoxLayout(this)) {
    body_->setContentsMargins(padding, padding, padding, padding);
    body_->setSpacing(10);
}
