#pragma once

#include "ui/palette.h"

#include <QDialog>

class QLabel;
class QPushButton;

// Edits the three display colours of one subject with a live preview. It
// writes nothing: the caller reads colors() after the dialog was accepted.
class SubjectColorDialog : public QDialog {
    Q_OBJECT
public:
    SubjectColorDialog(const QString& name, const QString& bg, const QString& border,
                       const QString& text, QWidget* parent = nullptr);

    // Untouched colours come back exactly as given; picked ones as #rrggbb.
    SubjectColors colors() const { return colors_; }

private:
    void pick(QString& color, const QString& title);
    void apply_preview();

    SubjectColors colors_;
    QLabel* preview_;
};
