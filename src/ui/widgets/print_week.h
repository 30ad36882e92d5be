#pragma once

#include "core/calendar.h"

#include <QDate>

class Database;
class QWidget;

// Qt's print preview of the week (or one day of it) for all classes or one,
// with "Als PDF speichern…" beside the printer's own buttons. Reads the
// store before anything opens: a failure throws, and nothing is shown.
void print_week(QWidget* parent, Database& db, const IsoWeek& week);
void print_day(QWidget* parent, Database& db, const QDate& date);

// Object names of the controls added to the preview, for the look and for tests.
inline constexpr const char* PRINT_CLASS_COMBO = "PrintClassCombo";
inline constexpr const char* PRINT_PDF_BUTTON = "PrintPdfButton";
