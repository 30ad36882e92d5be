/*
 * Adds the notes label and an Abbrechen/store button row to the bottom of a preview dialog and
 * returns both widgets so the caller can change them later. The store button hands `store` to
 * accept_when_saved, so the dialog closes only after `store` ran without throwing.
 */
#include "ui/dialogs/preview_footer.h"

#include "ui/dialogs/save_on_accept.h"
#include "ui/widgets/teacher_text.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PreviewFooter add_preview_footer(QDialog& dialog, QVBoxLayout& layout, const QStringList& notes,
                                 const QString& store_text, const QString& failure_lead,
                                 const std::function<void()>& store) {
    PreviewFooter footer;
    footer.notes = plain_label(notes.join(QLatin1Char('\n')), &dialog);
    footer.notes->setProperty("role", "muted");
    // An empty list hides the label instead of leaving a blank muted line.
    footer.notes->setVisible(!notes.isEmpty());
    layout.addWidget(footer.notes);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), &dialog);
    cancel->setProperty("role", "ghost");
    footer.store = new QPushButton(store_text, &dialog);
    footer.store->setProperty("role", "primary");
    footer.store->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // failure_lead and store are captured by value, so they outlive this call; the dialog is
    // captured by reference.
    QObject::connect(footer.store, &QPushButton::clicked, &dialog, [&dialog, failure_lead, store] {
        accept_when_saved(dialog, failure_lead, store);
    });
    buttons->addWidget(cancel);
    buttons->addWidget(footer.store);
    layout.addLayout(buttons);
    return footer;
}
