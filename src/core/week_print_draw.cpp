// A laid-out print week painted on a printer or into a PDF.
#include "core/week_print.h"
#include "core/errors.h"

#include <QDir>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>

#include <cmath>
#include <map>

// ---------------------------------------------------------------- drawing

QFont print_font(double size_pt, bool bold) {
    QFont font;
    // Fonts with every German character and typographic quotes; Qt embeds
    // what it uses, so the PDF prints the same everywhere.
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Noto Sans"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(size_pt);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void draw_print_week(QPagedPaintDevice& device, const PrintWeek& data) {
    // These are device dots per millimetre: at 600 dpi, 600 / 25.4 gives about 23.6 dots to a
    // millimetre.
    const double px_x = device.logicalDpiX() / 25.4;
    const double px_y = device.logicalDpiY() / 25.4;
    std::map<std::pair<int, bool>, QFontMetricsF> metrics;
    auto metrics_for = [&](double size, bool bold) -> const QFontMetricsF& {
        // Metrics are cached by size in hundredths of a point and by weight, so 7.5 pt bold and
        // 7.504 pt bold share one entry.
        const std::pair<int, bool> key{int(std::lround(size * 100)), bold};
        auto it = metrics.find(key);
        if (it == metrics.end()) it = metrics.emplace(key, QFontMetricsF(print_font(size, bold), &device)).first;
        return it->second;
    };
    const PrintMeasure measure = [&](const QString& text, double size, bool bold) {
        // The layout works in millimetres, so each width measured in device units is divided back
        // by the dots per millimetre.
        return metrics_for(size, bold).horizontalAdvance(text) / px_x;
    };
    const QSizeF area = device.pageLayout().paintRect(QPageLayout::Millimeter).size();
    // The whole layout is made before the painter starts, from metrics of the same device it is
    // drawn on.
    const PrintLayout layout = layout_print_week(data, area, measure);

    QPainter painter;
    // Nothing is drawn when the device refuses to begin, and the caller gets a German message.
    if (!painter.begin(&device)) {
        throw FileError(QStringLiteral("Der Druck konnte nicht begonnen werden."));
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    auto px = [&](const QRectF& r) {
        return QRectF(r.left() * px_x, r.top() * px_y, r.width() * px_x, r.height() * px_y);
    };
    for (size_t i = 0; i < layout.pages.size(); ++i) {
        // The first page exists once painting begins. Each further page asks the device for a new
        // one, and the painter is ended before throwing.
        if (i > 0 && !device.newPage()) {
            painter.end();
            throw FileError(QStringLiteral("Eine neue Seite konnte nicht angelegt werden."));
        }
        const PrintPage& page = layout.pages[i];
        for (const PrintBox& b : page.boxes) {
            const QRectF r = px(b.rect);
            if (b.kind == PrintBox::Rule) {
                painter.setPen(QPen(b.stroke, b.stroke_mm * px_x));
                // A rule is drawn as a line along the top edge of its box, whose height is zero.
                painter.drawLine(r.topLeft(), r.topRight());
                continue;
            }
            // Other boxes are filled first and outlined after, each part only when its colour is
            // valid.
            if (b.fill.isValid()) painter.fillRect(r, b.fill);
            if (b.stroke.isValid()) {
                painter.setPen(QPen(b.stroke, b.stroke_mm * px_x));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(r);
            }
        }
        for (const PrintText& t : page.texts) {
            painter.setFont(print_font(t.size_pt, t.bold));
            painter.setPen(t.color);
            // Texts come after all the boxes of the page, so no fill covers them.
            painter.drawText(px(t.rect), int(t.align) | Qt::TextSingleLine, t.text);
        }
    }
    painter.end();
}

void write_print_week_pdf(const PrintWeek& data, const QString& path) {
    auto failed = [&](const QString& why) {
        return FileError(QStringLiteral("Das PDF konnte nicht gespeichert werden:\n%1\n%2")
                             .arg(QDir::toNativeSeparators(path), why));
    };
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit.
    if (!file.open(QIODevice::WriteOnly)) throw failed(file.errorString());
    {
        // The writer lives only in this block, so it is gone before the file is committed.
        QPdfWriter writer(&file);
        writer.setPageLayout(print_page_layout(data));
        writer.setTitle(print_title(data));
        writer.setCreator(QStringLiteral("Kalvora"));
        writer.setResolution(600);
        try {
            draw_print_week(writer, data);
        } catch (const std::exception& e) {
            // Cancelling keeps the target as it was. The temporary file is dropped when the save
            // file goes out of scope without a commit.
            file.cancelWriting();
            throw failed(QString::fromUtf8(e.what()));
        }
    }
    // commit() fails on any earlier write error and then removes the temporary file.
    if (!file.commit()) throw failed(file.errorString());
}

QString print_file_name(const PrintWeek& data) {
    // A day gives, for example, "Tagesplan_2026-02-09", and week 7 of 2026 gives
    // "Wochenplan_KW07_2026".
    QString name = data.single_day()
                       ? QStringLiteral("Tagesplan_%1").arg(data.days.front().date.toString(QStringLiteral("yyyy-MM-dd")))
                       : QStringLiteral("Wochenplan_KW%1_%2")
                             .arg(data.week.week, 2, 10, QLatin1Char('0'))
                             .arg(data.week.year);
    if (data.scope.startsWith(QStringLiteral("Klasse "))) {
        // mid(7) skips "Klasse ", the seven characters of the prefix.
        QString cls = data.scope.mid(7).simplified();
        // Only characters every file system takes.
        cls.replace(QRegularExpression(QStringLiteral("[^\\w\\-]+")), QStringLiteral("_"));
        cls = cls.left(40);
        if (!cls.isEmpty()) name += QLatin1Char('_') + cls;
    }
    return name + QStringLiteral(".pdf");
}
