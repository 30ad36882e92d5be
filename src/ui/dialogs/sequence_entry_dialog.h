#pragma once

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

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// A lesson entry as stored, handed to the dialog, with its attachment rows
// oldest first.
struct ExistingEntry {
    QString title;
    QString notes;
    QString material;
    QString homework;
    std::vector<SequenceAttachmentRecord> attachments;
};

// What the dialog hands back.
struct SequenceEntryPayload {
    QString action;  // "cancel", "save" or "delete"
    QString title;
    QString notes;
    QString material;
    QString homework;
    QStringList add_files;    // source paths, in the order chosen
    QSet<QString> remove_paths;  // stored paths of removed attachments
};

// Edits one lesson entry of a sequence. Writes nothing: the caller reads
// result_payload() and get_attachments() after it closes.
class SequenceEntryDialog : public QDialog {
    Q_OBJECT
public:
    // The value of a file list item of a file chosen in this dialog.
    static inline const QString NEW_PREFIX = QStringLiteral("__NEW__:");

    explicit SequenceEntryDialog(const QString& title = QString(),
                                 const std::optional<ExistingEntry>& existing = std::nullopt,
                                 QWidget* parent = nullptr);

    SequenceEntryPayload result_payload() const;
    // (source path, file name) of each file chosen, in the order chosen.
    std::vector<ChosenFile> get_attachments() const { return pending_pairs_; }

    // Whether anything differs from what the dialog opened with.
    bool edited() const;

    // Builds the existing-entry record of a stored entry.
    static ExistingEntry record_for(const EntryRecord& entry,
                                    const std::vector<SequenceAttachmentRecord>& attachments);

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
    void rebuild_file_list();
    void add_file();
    void open_current();
    void remove_current();
    void save();
    bool is_save_key(QKeyEvent* event) const;

    QLineEdit* title_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QPlainTextEdit* material_ = nullptr;
    QPlainTextEdit* homework_ = nullptr;
    QListWidget* files_ = nullptr;

    QStringList opened_with_;  // the four texts as the dialog opened
    QString action_ = QStringLiteral("cancel");
    QStringList pending_add_;
    std::vector<ChosenFile> pending_pairs_;
    QSet<QString> pending_remove_;
    std::vector<SequenceAttachmentRecord> existing_;
};
