#pragma once

#include "core/lesson_texts.h"
#include "core/store_sequences.h"
#include "core/sequence_files.h"

#include <QDialog>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

class LessonTextsEditor;

// A lesson entry as stored, handed to the dialog, with its attachment rows
// oldest first.
struct ExistingEntry {
    LessonTexts texts = {};
    std::vector<SequenceAttachmentRecord> attachments = {};
};

// What the dialog hands back.
struct SequenceEntryPayload {
    QString action;  // "cancel", "save" or "delete"
    LessonTexts texts;
    QStringList add_files;       // source paths, in the order chosen
    QSet<QString> remove_paths;  // stored paths of removed attachments
};

// Edits one lesson entry of a sequence. Writes nothing: the caller reads
// result_payload() and get_attachments() after it closes.
class SequenceEntryDialog : public QDialog {
    Q_OBJECT
public:
    explicit SequenceEntryDialog(const QString& title = QString(),
                                 const std::optional<ExistingEntry>& existing = std::nullopt,
                                 QWidget* parent = nullptr);

    SequenceEntryPayload result_payload() const;
    // (source path, file name) of each file chosen, in the order chosen.
    std::vector<ChosenFile> get_attachments() const;

    // Whether anything differs from what the dialog opened with.
    bool edited() const;

    // Hands a file to the desktop; tests replace it so nothing is launched.
    std::function<bool(const QUrl&)> open_url;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

public slots:
    // Escape, "Abbrechen" or closing the window: typed input is not dropped
    // without asking.
    void reject() override;

private:
    void build();
    void save();
    bool is_save_key(QKeyEvent* event) const;

    LessonTextsEditor* editor_ = nullptr;
    QString action_ = QStringLiteral("cancel");
};
