#pragma once

#include <QColor>
#include <QPushButton>
#include <QString>

// How a cell is coloured. An invalid colour keeps the grid's base look.
struct CellColors {
    QColor fill = {};
    QColor fill2 = {};  // the right half of a cell split between two subjects
    QColor edge = {};   // a coloured edge is two pixels wide
    QColor text = {};
    friend bool operator==(const CellColors&, const CellColors&) = default;
};

// A cell of the timetable grid. Neither its width hint nor its minimum
// follow the text, so the five weekday columns always share the width
// equally; a text longer than its cell is elided (keeping the plan mark)
// and shown whole as a tooltip. It paints itself: a grid holds sixty of
// them, and the style sheet's rounded borders cost a third of showing it.
class TimetableCell : public QPushButton {
    Q_OBJECT
public:
    // Readable with a line of text and the cell's padding, also when twelve
    // hours share a small window (the grid scrolls instead).
    static constexpr int MIN_HEIGHT = 44;

    explicit TimetableCell(QWidget* parent = nullptr);

    // The teacher's text as the button takes it ("&" doubled). A text too
    // long for the cell is cut in the subjects: the class at its end (and
    // the plan mark) stay in sight.
    void set_cell_text(const QString& text, const QString& class_name = QString());
    // The text as painted: elided to the contents width when it is too long.
    QString shown_text() const;

    // What of the cell could not be read, told in its tooltip; empty when
    // all of it was.
    void set_unread(const QString& message) { unread_ = message; }

    // A lesson that differs in this week from the timetable: a mark in the
    // corner, and `note` (what it replaces) first in the tooltip. Empty for
    // a regular lesson.
    void set_note(const QString& note);
    const QString& note() const { return note_; }

    void set_colors(const CellColors& colors);
    const CellColors& colors() const { return colors_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QRect text_rect() const;

    CellColors colors_;
    QString class_name_;
    QString unread_;
    QString note_;
};
