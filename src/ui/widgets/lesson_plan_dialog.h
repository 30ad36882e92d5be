#pragma once

#include "core/db.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// The plan as stored, handed to the dialog. `materials` is filled from the
// column `material`.
struct ExistingPlan {
    QString title;
    QString notes;
    QString materials;
    QString homework;
    std::optional<qint64> plan_rowid;
    std::vector<PlanAttachmentRecord> attachments;
};

struct LessonPlanData {
    QString title;
    QString notes;
    QString materials;
    QString homework;
};

// Edits one lesson of one week. Writes nothing: the caller reads action(),
// data() and the pending file changes after it closes.
class LessonPlanDialog : public QDialog {
    Q_OBJECT
public:
    LessonPlanDialog(int weekday, int hour, const QString& subject_name,
                     const std::optional<ExistingPlan>& existing, QWidget* parent = nullptr);

    QString action() const { return action_; }  // "cancel", "save" or "delete"
    LessonPlanData data() const;
    QStringList attachments_to_add() const { return pending_add_; }
    std::vector<qint64> attachment_ids_to_remove() const;

    // Builds the existing-plan record of a stored plan with its files.
    static ExistingPlan record_for(const PlanRecord& plan, std::optional<qint64> plan_rowid,
                                   const std::vector<PlanAttachmentRecord>& attachments);

private:
    QString action_ = QStringLiteral("cancel");
    QStringList pending_add_;
    std::vector<qint64> pending_remove_;
    std::vector<PlanAttachmentRecord> existing_attachments_;
};
