#pragma once

#include "ui/widgets/line_icons.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

// A flat list of records under a header line: a name cut to its column, in
// some lists a colour swatch, and a few icon buttons per row. One widget
// paints all of it: a table with a widget per cell cost more to build and
// style than the rest of the page it sits on.
//
// Names are drawn as plain text, cut with "…" where they don't fit and shown
// whole as tooltip then. The list is as tall as its header and rows; the
// page around it scrolls. Its buttons can be reached with Tab (and the arrow
// keys) and pressed with Space or Enter, like tool buttons.
class RowList : public QWidget {
    Q_OBJECT
public:
    struct Column {
        enum Kind { Name, Swatch, Buttons };
        QString title;
        Kind kind = Name;
        int width = 0;  // the name column takes what the others leave
    };
    struct Button {
        LineIcon icon;
        QString tooltip;
    };
    struct Look {
        int row_height = 36;
        int button_size = 26;
        int icon_size = 14;
        int button_gap = 0;
    };
    struct Row {
        qint64 id = 0;
        QString name;
        // A subject's stored colour texts, for the swatch column.
        QString bg;
        QString border;
        QString text;
        friend bool operator==(const Row&, const Row&) = default;
    };

    RowList(std::vector<Column> columns, std::vector<Button> buttons, Look look,
            QWidget* parent = nullptr);

    // Shows these rows in place of the ones shown; repaints only if they differ.
    void set_rows(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return rows_; }
    int row_count() const { return static_cast<int>(rows_.size()); }

    // Where things are painted, in the list's coordinates.
    QRect row_rect(int row) const;
    QRect name_rect(int row) const;
    QRect swatch_rect(int row) const;  // empty without a swatch column
    QRect button_rect(int row, int which) const;
    // The name as painted.
    QString shown_name(int row) const;
    // The tooltip at a point, as Qt would show it ("" for none).
    QString tooltip_at(const QPoint& pos) const;
    const std::vector<Button>& buttons() const { return buttons_; }

    // The button under the pointer and the one with the keyboard focus,
    // as row * button count + button, or -1.
    int hovered_button() const { return hovered_; }
    int focused_button() const { return focused_; }

    static constexpr int HEADER_HEIGHT = 24;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A button was pressed: its index in the buttons given, and the row's record.
    void button_clicked(int which, qint64 id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent* event) override;

private:
    int column_x(int column) const;
    int column_width(int column) const;
    int column_of(Column::Kind kind) const;
    int button_at(const QPoint& pos) const;
    int button_count() const { return row_count() * static_cast<int>(buttons_.size()); }
    QRect flat_button_rect(int flat) const;
    void set_hovered(int flat);
    void set_focused(int flat);
    void activate(int flat);

    const QPixmap& icon_pixmap(int which, const QColor& color);

    std::vector<Column> columns_;
    std::vector<Button> buttons_;
    Look look_;
    std::vector<Row> rows_;
    int fixed_width_ = 0;       // all columns but the name
    int hovered_ = -1;
    int pressed_ = -1;
    int focused_ = -1;
    QPoint last_mouse_{-1, -1};
    // Each button's icon, painted once in the colour and at the ratio it was last shown with.
    std::vector<QPixmap> icons_;
    QColor icon_color_;
};
