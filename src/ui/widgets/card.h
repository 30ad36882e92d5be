#pragma once

#include "surface.h"

#include <QVBoxLayout>

// A framed panel with a body layout; its colours come from the theme
// ("Card" there).
class Card : public Surface {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr, int padding = 14);
    QVBoxLayout* body() const { return body_; }

private:
    QVBoxLayout* body_;
};
