#pragma once

#include <QHash>
#include <QPushButton>
#include <QString>

class QStyleOptionButton;
class QWidget;

// A cell of the timetable grid. Neither its width hint nor its minimum
// follow the text, so the five weekday columns always share the width
// equally; a text longer than its cell is elided (keeping the plan mark)
// and shown whole as a tooltip.
class TimetableCell : public QPushButton {
    Q_OBJECT
public:
    // Readable with a line of text and the cell's padding, also when twelve
    // hours share a small window (the grid scrolls instead).
    static constexpr int MIN_HEIGHT = 44;

    explicit TimetableCell(QWidget* parent = nullptr);

    // The teacher's text as the button takes it ("&" doubled).
    void set_cell_text(const QString& text);
    // The text as painted: elided to the contents width when it is too long.
    QString shown_text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QString fitted(const QStyleOptionButton& opt) const;
};

// The coloured looks of a grid's cells, as rules of one style sheet on the
// grid frame (which must have an object name) keyed by the cells' object
// names: redrawing a cell never parses a sheet, and a thousand redraws add
// no rules once each look is known.
class CellSheet {
public:
    explicit CellSheet(QWidget* frame) : frame_(frame) {}

    // Gives the cell the look of `rule` (a stateless rule body; empty for
    // the base look). The rule's colours must already be normalised.
    void apply(TimetableCell* cell, const QString& rule);
    // Sets the sheet when a new look was added since the last flush.
    void flush();
    // Forgets every look (the grid is rebuilt).
    void clear();

    int look_count() const { return int(ids_.size()); }

private:
    QString id_for(const QString& rule);

    QWidget* frame_;
    QHash<QString, QString> ids_;
    bool dirty_ = true;
};
