#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The lower part of a dialog that shows what a file will bring before it is
// stored: what there is to know about the file (muted, hidden when nothing),
// then "Abbrechen" and the button that stores. That button closes the dialog
// only once `store` went through; a failure is shown after `failure_lead`
// and everything stays as it was.
struct PreviewFooter {
    QLabel* notes = nullptr;
    QPushButton* store = nullptr;
};

PreviewFooter add_preview_footer(QDialog& dialog, QVBoxLayout& layout, const QStringList& notes,
                                 const QString& store_text, const QString& failure_lead,
                                 const std::function<void()>& store);
