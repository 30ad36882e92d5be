/*
 * Edits a subject's background, border and text colour, kept together in `colors_`. Each
 * "Auswählen…" button is bound to a pointer to one of those fields. `pick()` writes the chosen
 * colour there and refreshes the preview label. The preview's style sheet is built only from
 * normalised colour values. OK passes `colors_` to the save handler through `accept_when_saved`.
 */
#include "subject_color_dialog.h"

#include "ui/modal.h"
#include "ui/dialogs/save_on_accept.h"
#include "ui/widgets/teacher_text.h"

#include <QColor>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Stored colour texts are fed to a style sheet only in Qt's own normalised
// form, so a damaged or foreign value can't smuggle in further rules.
QString css_color(const QString& value) {
    const QColor c = QColor::fromString(value);
    if (!c.isValid()) return QString();
    // Opaque colours become #rrggbb and others #aarrggbb; for example "red" gives "#ff0000".
    // Invalid text gives an empty string, which callers leave out.
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

}  // namespace

SubjectColorDialog::SubjectColorDialog(const QString& name, const QString& bg,
                                       const QString& border, const QString& text,
                                       QWidget* parent)
    : QDialog(parent), colors_{bg, border, text} {
    setWindowTitle(QStringLiteral("Farben – ") + title_text(name));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);

    auto* hint = new QLabel(QStringLiteral("Hintergrund-, Rahmen- und Textfarbe anpassen."), this);
    hint->setProperty("role", "muted");
    hint->setWordWrap(true);
    layout->addWidget(hint);

    preview_ = new QLabel(this);
    preview_->setObjectName(QStringLiteral("preview"));
    preview_->setTextFormat(Qt::PlainText);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setMinimumHeight(54);
    layout->addWidget(preview_);

    struct Row {
        const char* key;
        QString label;
        QString picker_title;
        // Points into the member `colors_`, so the pointers stay valid for the dialog's lifetime
        // even though `rows` is local.
        QString* color;
    };
    const Row rows[] = {
        {"bg", QStringLiteral("Hintergrund"), QStringLiteral("Hintergrundfarbe"), &colors_.bg},
        {"border", QStringLiteral("Rahmen"), QStringLiteral("Rahmenfarbe"), &colors_.border},
        {"text", QStringLiteral("Text"), QStringLiteral("Textfarbe"), &colors_.text},
    };
    for (const Row& row : rows) {
        auto* line = new QHBoxLayout();
        line->setSpacing(10);
        auto* label = new QLabel(row.label, this);
        label->setMinimumWidth(120);
        auto* button = new QPushButton(QStringLiteral("Auswählen…"), this);
        button->setObjectName(QStringLiteral("pick_") + QLatin1String(row.key));
        QString* color = row.color;
        const QString title = row.picker_title;
        // The pointer and title are captured by value because the `rows` array goes away when the
        // constructor returns.
        connect(button, &QPushButton::clicked, this, [this, color, title] { pick(*color, title); });
        line->addWidget(label);
        line->addWidget(button);
        line->addStretch(1);
        layout->addLayout(line);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        accept_when_saved(*this, QStringLiteral("Konnte Farben nicht speichern:"), [this] {
            // The handler returns nothing, so it can keep the dialog open only by throwing.
            if (save_handler_) save_handler_(colors_);
        });
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    apply_preview();
    resize(460, 240);
}

void SubjectColorDialog::pick(QString& color, const QString& title) {
    // A cancelled picker returns an invalid colour and leaves the stored text as it was.
    const QColor chosen = modal::color(this, QColor::fromString(color), title);
    // `name()` gives #rrggbb, so a picked colour loses any alpha.
    if (chosen.isValid()) color = chosen.name();
    apply_preview();
}

void SubjectColorDialog::apply_preview() {
    // The raw stored texts are shown as plain text; only the style below uses the normalised
    // values.
    preview_->setText(colors_.bg + QStringLiteral(" / ") + colors_.border + QStringLiteral(" / ") +
                      colors_.text);
    QString style = QStringLiteral("QLabel { ");
    const QString bg = css_color(colors_.bg);
    const QString border = css_color(colors_.border);
    const QString text = css_color(colors_.text);
    // An invalid colour adds no rule, so that property falls back to the label's default look.
    if (!bg.isEmpty()) style += QStringLiteral("background: %1; ").arg(bg);
    if (!border.isEmpty()) style += QStringLiteral("border: 2px solid %1; ").arg(border);
    if (!text.isEmpty()) style += QStringLiteral("color: %1; ").arg(text);
    style += QStringLiteral("border-radius: 12px; padding: 8px 12px; font-weight: 600; }");
    preview_->setStyleSheet(style);
}
