#pragma once

#include <QColor>
#include <QFrame>

class QPainter;

// The look of a rounded surface: a fill, an edge over it, a radius.
struct SurfaceLook {
    QColor fill;
    QColor edge;
    int radius = 0;
    int edge_width = 1;
};

// Paints `rect` as the style sheet would paint a background with a border
// radius and a border, but in pieces. The style sheet fills the
// whole rounded shape in one go, and Qt's raster engine hands every fill
// taller than about a hundred rows to its thread pool in slices: on a
// machine with two cores that hand-over cost more than the filling, and a
// page holds dozens of such surfaces. Here the corners come from a small
// cached image and the straight parts are filled in bands short enough to
// stay on this thread. Transforms other than whole-pixel moves, and
// fractional pixel ratios, take the plain path.
void paint_surface(QPainter& painter, const QRect& rect, const SurfaceLook& look);

// A card, panel or frame that paints its own background with
// paint_surface(). Its colours come from the theme, keyed on the object
// name or class: "qproperty-fill", "qproperty-edge", "qproperty-radius".
class Surface : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QColor fill READ fill WRITE set_fill)
    Q_PROPERTY(QColor edge READ edge WRITE set_edge)
    Q_PROPERTY(int radius READ radius WRITE set_radius)
public:
    explicit Surface(QWidget* parent = nullptr);

    QColor fill() const { return look_.fill; }
    QColor edge() const { return look_.edge; }
    int radius() const { return look_.radius; }
    void set_fill(const QColor& color);
    void set_edge(const QColor& color);
    void set_radius(int radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SurfaceLook look_;
};
