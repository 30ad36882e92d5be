#pragma once

#include <QVBoxLayout>
#include <QWidget>

// A framed panel; its look comes from the theme (role "card").
class Card : public QWidget {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr, int padding = 14);
    QVBoxLayout* body() const { return body_; }

private:
    QVBoxLayout* body_;
};
