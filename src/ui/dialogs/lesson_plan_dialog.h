#pragma once

#include "core/lesson_texts.h"
#include "core/store_plans.h"
#include "core/plan_files.h"

#include <QDate>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

class LessonTextsEditor;
class QLabel;
class QPushButton;

// Edits one lesson of one week. It writes nothing itself: Save and Löschen
// hand the dialog to the save handler and close only when that went
// through; without a handler they simply close.
class LessonPlanDialog : public QDialog {
    Q_OBJECT
public:
    LessonPlanDialog(int weekday, int hour, const QString& subject_name,
                     const std::optional<StoredPlan>& existing, QWidget* parent = nullptr);

    QString action() const { return action_; }  // "cancel", "save" or "delete"
    // What the dialog holds, trimmed as the store takes it.
    LessonTexts texts() const;
    PlanFileChanges file_changes() const;

    // Stores what Save or Löschen asks for (action() tells which); a throw
    // keeps the dialog open and is shown.
    void set_save_handler(std::function<void(LessonPlanDialog&)> handler) {
        save_handler_ = std::move(handler);
    }

    // Names the lesson's date and class in the head (either may be left out).
    void set_date_and_class(const QDate& date, const QString& class_name);
    // Whether anything differs from what the dialog opened with.
    bool edited() const;

    // Hands a file to the desktop; tests replace it so nothing is launched.
    std::function<bool(const QUrl&)> open_url;

public slots:
    // Escape, "Abbrechen" or closing the window: typed input is not dropped
    // without asking.
    void reject() override;

private:
    void build(int weekday, int hour, const QString& subject_name);
    void show_head();
    // Asks before the plan and its files go; true to go on.
    bool confirm_delete();
    void finish(const QString& action);

    QLabel* head_ = nullptr;
    LessonTextsEditor* editor_ = nullptr;
    QPushButton* delete_button_ = nullptr;

    int weekday_ = 0;
    int hour_ = 0;
    QString subject_name_;
    QDate date_;
    QString class_name_;
    QString opened_title_;

    QString action_ = QStringLiteral("cancel");
    std::function<void(LessonPlanDialog&)> save_handler_;
};
