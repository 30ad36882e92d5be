#pragma once

#include "ui/palette.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

// Edits the three display colours of one subject with a live preview. It
// writes nothing itself: OK hands colors() to the save handler and closes
// only when that went through.
class SubjectColorDialog : public QDialog {
    Q_OBJECT
public:
    SubjectColorDialog(const QString& name, const QString& bg, const QString& border,
                       const QString& text, QWidget* parent = nullptr);

    // Untouched colours come back exactly as given; picked ones as #rrggbb.
    SubjectColors colors() const { return colors_; }
    void set_save_handler(std::function<void(const SubjectColors&)> handler) {
        save_handler_ = std::move(handler);
    }

private:
    void pick(QString& color, const QString& title);
    void apply_preview();

    SubjectColors colors_;
    QLabel* preview_;
    std::function<void(const SubjectColors&)> save_handler_;
};
