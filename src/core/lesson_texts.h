#pragma once

#include <QString>

// The four texts of a lesson plan or a sequence entry. Designated
// initialisers name them at the call: {.title = "…", .homework = "…"}.
struct LessonTexts {
    // The initialisers keep -Wextra quiet about the texts a call leaves out.
    QString title = {};
    QString notes = {};
    QString material = {};
    QString homework = {};

    bool operator==(const LessonTexts&) const = default;
};
