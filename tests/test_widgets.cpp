// The shared widgets and the subject palette.

#include "test_support.h"
#include "ui/palette.h"
#include "ui/widgets/card.h"
#include "ui/widgets/color_swatch.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/line_icons.h"
#include "ui/widgets/pill_button.h"
#include "ui/widgets/row_list.h"
#include "ui/widgets/surface.h"
#include "ui/widgets/wrap_label.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QSpacerItem>
#include <QTextDocument>
#include <QTest>
#include <climits>
#include <memory>

// Lets SubjectColors travel in a QTest data column.
Q_DECLARE_METATYPE(SubjectColors)

namespace {

// A widget whose size hint is fixed, so placement is predictable.
class Box : public QWidget {
public:
    // The size hint and the minimum are the same fixed size, so a layout can neither shrink nor
    // stretch a Box, and the placement checks can compare against exact rects.
    Box(QSize hint, QWidget* parent) : QWidget(parent), hint_(hint) {}
    QSize sizeHint() const override { return hint_; }
    QSize minimumSizeHint() const override { return hint_; }

private:
    QSize hint_;
};

// A subjects list as the setup page has it: name, swatch, two buttons.
std::unique_ptr<RowList> subject_list(QWidget* parent = nullptr) {
    // The buttons are indexed 0 for the palette and 1 for the trash, which is why button_rect(row,
    // 1) is the delete button in the tests. The row height of 34 is what the height checks and the
    // one-row offsets count with.
    auto list = std::make_unique<RowList>(
        std::vector<RowList::Column>{{QStringLiteral("Fach"), RowList::Column::Name},
                                     {QStringLiteral("Farbe"), RowList::Column::Swatch, 110},
                                     {QStringLiteral("Aktionen"), RowList::Column::Buttons, 110}},
        std::vector<RowList::Button>{{LineIcon::Palette, QStringLiteral("Farben bearbeiten")},
                                     {LineIcon::Trash, QStringLiteral("Fach löschen")}},
        RowList::Look{.row_height = 34, .button_size = 28, .icon_size = 16, .button_gap = 10}, parent);
    // Without a parent the list is sized 500 by 200, so every column gets room. With a parent the
    // layout sizes it, and the caller must release the pointer because the parent deletes the list
    // too.
    if (!parent) list->resize(500, 200);
    return list;
}

RowList::Row row(qint64 id, const QString& name) {
    // Every row carries PALETTE[0]'s colours, which the swatch tooltip check expects.
    return {.id = id, .name = name, .bg = "#214a72", .border = "#3f86c9", .text = "#ffffff"};
}

// What Qt shows for a tooltip text.
QString shown_tip(const QString& tip) {
    // Renders the tooltip as Qt would, as HTML, and returns the plain text, so comparisons are
    // against what the user reads rather than the escaped markup.
    QTextDocument doc;
    doc.setHtml(tip);
    return doc.toPlainText();
}

using Clicks = QList<QList<QVariant>>;

using Sizes = QList<QSize>;
using Points = QList<QPoint>;

}  // namespace

class TestWidgets : public QObject {
    Q_OBJECT

private slots:
    // Example: three 100-wide boxes with spacing 8 at width 250 sit at 0 and 108. The third would
    // end at 316, past 250, so it wraps to y = 30 + 8 = 38, and the height is 38 + 30 = 68.
    void flow_layout_places_and_wraps_data() {
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<int>("width");
        QTest::addColumn<Sizes>("hints");
        QTest::addColumn<Points>("expected");
        QTest::addColumn<int>("height");

        const QSize b(100, 30);
        QTest::newRow("three in 250 wrap after two")
            << 0 << 8 << 250 << Sizes{b, b, b} << Points{{0, 0}, {108, 0}, {0, 38}} << 68;
        QTest::newRow("wider than the rect stays first in its row")
            << 0 << 8 << 250 << Sizes{{300, 30}, b} << Points{{0, 0}, {0, 38}} << 68;
        // A box wider than the rect still takes a row of its own. The second row is 20 high, so
        // the height is 38 + 20 = 58.
        QTest::newRow("two too wide ones take a row each")
            << 0 << 8 << 250 << Sizes{{300, 30}, {400, 20}} << Points{{0, 0}, {0, 38}} << 58;
        // 100 + 6 + 100 = 206 fits in 220. The next box would end at 262, so it wraps below the
        // tallest box (40) plus spacing, to y = 46, and the height is 46 + 10 = 56.
        QTest::newRow("row height is the tallest of the row")
            << 0 << 6 << 220 << Sizes{{100, 20}, {100, 40}, {50, 10}}
            << Points{{0, 0}, {106, 0}, {0, 46}} << 56;
        // Two boxes with a gap need 100 + 8 + 100 = 208 pixels, so at 209 they share a row and at
        // 207 they wrap.
        QTest::newRow("exactly full row still fits at 209")
            << 0 << 8 << 209 << Sizes{b, b} << Points{{0, 0}, {108, 0}} << 30;
        QTest::newRow("one pixel short wraps")
            << 0 << 8 << 207 << Sizes{b, b} << Points{{0, 0}, {0, 38}} << 68;
        // A margin of 10 moves every position by 10 and adds 20 to the height: 68 + 20 = 88.
        QTest::newRow("margins inset the rows")
            << 10 << 8 << 250 << Sizes{b, b, b} << Points{{10, 10}, {118, 10}, {10, 48}} << 88;
        QTest::newRow("empty") << 0 << 8 << 250 << Sizes{} << Points{} << 0;
    }

    // heightForWidth is asked before any geometry is set, so it must compute the layout on its
    // own. Each box must then land at its point with exactly its hinted size. The 500-pixel height
    // is more than any row needs.
    void flow_layout_places_and_wraps() {
        QFETCH(int, margin);
        QFETCH(int, spacing);
        QFETCH(int, width);
        QFETCH(Sizes, hints);
        QFETCH(Points, expected);
        QFETCH(int, height);

        QWidget host;
        // The layout installs itself on host and the boxes are children of host, so the
        // stack-allocated host deletes them all.
        auto* flow = new FlowLayout(&host, margin, spacing);
        std::vector<Box*> boxes;
        for (const QSize& s : hints) {
            boxes.push_back(new Box(s, &host));
            flow->addWidget(boxes.back());
        }
        QCOMPARE(flow->heightForWidth(width), height);
        flow->setGeometry(QRect(0, 0, width, 500));
        for (size_t i = 0; i < boxes.size(); ++i) {
            QCOMPARE(boxes[i]->geometry(), QRect(expected[static_cast<int>(i)], hints[static_cast<int>(i)]));
        }
    }

    // Defaults: spacing 8, no margins, height-for-width, and no expanding direction. Indexes
    // outside 0 to count-1 give nullptr from itemAt and takeAt.
    void flow_layout_item_list() {
        QWidget host;
        auto* flow = new FlowLayout(&host);
        QCOMPARE(flow->spacing(), 8);
        QCOMPARE(flow->contentsMargins(), QMargins(0, 0, 0, 0));
        QVERIFY(flow->hasHeightForWidth());
        QCOMPARE(flow->expandingDirections(), Qt::Orientations());

        auto* a = new Box({40, 20}, &host);
        auto* b = new Box({90, 12}, &host);
        flow->addWidget(a);
        flow->addItem(new QSpacerItem(500, 500));
        flow->addWidget(b);
        QCOMPARE(flow->count(), 3);
        QCOMPARE(flow->itemAt(0)->widget(), a);
        QCOMPARE(flow->itemAt(2)->widget(), b);
        QCOMPARE(flow->itemAt(3), nullptr);
        QCOMPARE(flow->itemAt(-1), nullptr);
        QCOMPARE(flow->takeAt(7), nullptr);

        // The spacer takes no place.
        flow->setGeometry(QRect(0, 0, 300, 100));
        // The 500-square spacer takes no width, so b sits right after a at 40 + 8 = 48.
        QCOMPARE(b->geometry(), QRect(48, 0, 90, 12));

        // takeAt hands the item to the caller, and the unique_ptr deletes it. The remaining items
        // close up, so b is now at index 1.
        std::unique_ptr<QLayoutItem> taken(flow->takeAt(1));
        QVERIFY(taken && taken->spacerItem());
        QCOMPARE(flow->count(), 2);
        QCOMPARE(flow->itemAt(1)->widget(), b);

        // The minimum is the largest minimum, per direction, plus the margins.
        QCOMPARE(flow->minimumSize(), QSize(90, 20));
        QCOMPARE(flow->sizeHint(), flow->minimumSize());
        flow->setContentsMargins(3, 4, 5, 6);
        // With margins 3, 4, 5 and 6, the minimum grows to (90 + 3 + 5, 20 + 4 + 6) = (98, 30).
        QCOMPARE(flow->minimumSize(), QSize(98, 30));
    }

    // A flow layout in a real widget wraps when the widget narrows.
    void flow_layout_in_a_widget() {
        // At width 400 the third box sits at 2 × (100 + 8) = 216. After the resize to 250 it no
        // longer fits and wraps to (0, 38). processEvents lets the resize reach the layout before
        // the check.
        QWidget host;
        auto* flow = new FlowLayout(&host, 0, 8);
        for (int i = 0; i < 3; ++i) flow->addWidget(new Box({100, 30}, &host));
        host.resize(400, 100);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(flow->itemAt(2)->geometry().topLeft(), QPoint(216, 0));
        host.resize(250, 100);
        QApplication::processEvents();
        QCOMPARE(flow->itemAt(2)->geometry().topLeft(), QPoint(0, 38));
    }

    // Names are trimmed of blanks, tabs and newlines and matched without regard to case, against
    // full names and single letters such as "m" and "D". Only whole names match, so "Deutsch LK"
    // and "Mathe-AG" get the fallback palette entry.
    void colors_for_subject_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("fallback");
        QTest::addColumn<SubjectColors>("expected");

        const SubjectColors red{"#D32F2F", "#B71C1C", "#FFFFFF"};
        const SubjectColors blue{"#1976D2", "#0D47A1", "#FFFFFF"};
        QTest::newRow("Mathematik between blanks") << QStringLiteral("  Mathematik ") << 7 << blue;
        QTest::newRow("MATHE") << QStringLiteral("MATHE") << 0 << blue;
        QTest::newRow("m") << QStringLiteral("m") << 3 << blue;
        QTest::newRow("Deutsch with trailing blank") << QStringLiteral("Deutsch ") << 4 << red;
        QTest::newRow("D") << QStringLiteral("D") << 9 << red;
        QTest::newRow("tab and newline trimmed") << QStringLiteral("\tdeutsch\n") << 1 << red;
        QTest::newRow("Deutsch LK is no prefix match") << QStringLiteral("Deutsch LK") << 1 << PALETTE[1];
        QTest::newRow("Mathe-AG") << QStringLiteral("Mathe-AG") << 5 << PALETTE[5];
        QTest::newRow("Physik and 12") << QStringLiteral("Physik") << 12
                                       << SubjectColors{"#6a4b1f", "#f0b13a", "#1a1206"};
        // An empty name with fallback -1 gives PALETTE[9], the same wrap that pick_palette_color
        // applies to -1.
        QTest::newRow("empty and -1") << QString() << -1 << PALETTE[9];
    }

    void colors_for_subject() {
        QFETCH(QString, name);
        QFETCH(int, fallback);
        QFETCH(SubjectColors, expected);
        QCOMPARE(::colors_for_subject(name, fallback), expected);
    }

    // Indexes wrap into 0 to 9, and negative ones wrap upwards: -1 gives 9, -11 gives 9. INT_MAX
    // ends in 7. INT_MIN % 10 is -8 in C++, and adding 10 gives 2.
    void pick_palette_color_wraps_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("expected");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("9") << 9 << 9;
        QTest::newRow("10") << 10 << 0;
        QTest::newRow("23") << 23 << 3;
        QTest::newRow("-1") << -1 << 9;
        QTest::newRow("-10") << -10 << 0;
        QTest::newRow("-11") << -11 << 9;
        QTest::newRow("INT_MAX") << INT_MAX << 7;
        QTest::newRow("INT_MIN") << INT_MIN << 2;
    }

    void pick_palette_color_wraps() {
        QFETCH(int, index);
        QFETCH(int, expected);
        QCOMPARE(pick_palette_color(index), PALETTE[static_cast<size_t>(expected)]);
    }

    // The palette has ten entries. The first, the eighth and the last are pinned by value.
    void palette_entries() {
        QCOMPARE(PALETTE.size(), size_t(10));
        QCOMPARE(PALETTE[0], (SubjectColors{"#214a72", "#3f86c9", "#ffffff"}));
        QCOMPARE(PALETTE[7], (SubjectColors{"#2a6b7a", "#59cfe6", "#001018"}));
        QCOMPARE(PALETTE[9], (SubjectColors{"#3a7a2a", "#7cd66f", "#001a00"}));
    }

    void color_swatch_data() {
        QTest::addColumn<QString>("bg");
        QTest::addColumn<QString>("border");
        QTest::addColumn<QString>("text");
        QTest::newRow("palette 0") << "#214a72" << "#3f86c9" << "#ffffff";
        QTest::newRow("named Deutsch") << "#D32F2F" << "#B71C1C" << "#FFFFFF";
        // Strings that are not colours are still accepted. The tooltip shows them as stored, and
        // the pixel checks below skip colours that QColor cannot parse.
        QTest::newRow("unparsable is shown, not refused") << "kein" << "#zz" << "";
    }

    // The swatch is fixed at 56 by 16 through its size, hint, minimum, maximum and size policies,
    // so no layout can stretch it.
    void color_swatch() {
        QFETCH(QString, bg);
        QFETCH(QString, border);
        QFETCH(QString, text);
        ColorSwatch swatch(bg, border, text);
        QCOMPARE(swatch.size(), QSize(56, 16));
        QCOMPARE(swatch.sizeHint(), QSize(56, 16));
        QCOMPARE(swatch.minimumSize(), QSize(56, 16));
        QCOMPARE(swatch.maximumSize(), QSize(56, 16));
        QCOMPARE(swatch.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(swatch.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QVERIFY(swatch.testAttribute(Qt::WA_TranslucentBackground));
        // As Qt shows the tooltip: stored texts come through as they are.
        QTextDocument shown;
        shown.setHtml(swatch.toolTip());
        QCOMPARE(shown.toPlainText(),
                 QStringLiteral("Hintergrund: %1\nRahmen: %2\nText: %3").arg(bg, border, text));

        // Painted: the middle in the background colour, the outline in the border colour.
        const QImage img = swatch.grab().toImage();
        const QColor want_bg = QColor::fromString(bg);
        const QColor want_border = QColor::fromString(border);
        if (want_bg.isValid()) QCOMPARE(img.pixelColor(28, 8).rgb(), want_bg.rgb());
        if (want_border.isValid()) QCOMPARE(img.pixelColor(28, 1).rgb(), want_border.rgb());
    }

    void pill_button_state() {
        // Qt style sheets do not re-evaluate property selectors on their own, so the colour switch
        // checks that set_active makes the new active value take effect on screen.
        QWidget host;
        // The theme reaches the pill only through the active property.
        host.setStyleSheet(QStringLiteral(
            "PillButton[active=\"true\"] { background: #ff0000; border: none; }"
            "PillButton[active=\"false\"] { background: #0000ff; border: none; }"));
        auto* pill = new PillButton(QStringLiteral("Setup"), &host);
        pill->resize(80, 30);
        host.resize(100, 40);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Type selectors in the sheet match the meta-object's class name, so the rules only reach
        // the pill if it reports PillButton here.
        QCOMPARE(QString::fromLatin1(pill->metaObject()->className()), QStringLiteral("PillButton"));
        QCOMPARE(pill->property("role").toString(), QStringLiteral("pill"));
        QCOMPARE(pill->text(), QStringLiteral("Setup"));

        // Samples a point near the left edge at half of the 30-pixel height, inside the pill's
        // fill.
        const auto fill = [&] { return pill->grab().toImage().pixelColor(4, 15); };
        QCOMPARE(pill->property("active").toString(), QStringLiteral("false"));
        QCOMPARE(fill(), QColor(0, 0, 255));
        pill->set_active(true);
        QCOMPARE(pill->property("active").toString(), QStringLiteral("true"));
        QVERIFY(pill->is_active());
        QCOMPARE(fill(), QColor(255, 0, 0));
        pill->set_active(false);
        QCOMPARE(pill->property("active").toString(), QStringLiteral("false"));
        QVERIFY(!pill->is_active());
        QCOMPARE(fill(), QColor(0, 0, 255));
    }

    // A surface painted in pieces looks like the one rounded shape the style
    // sheet would draw: no seam between the bands, no corner twice.
    void surface_paints_like_one_rounded_shape_data() {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<int>("radius");
        QTest::addColumn<int>("ratio");
        QTest::addColumn<QTransform>("transform");
        QTest::addColumn<int>("edge_width");
        QTest::newRow("tall card") << QRect(3, 5, 301, 517) << 16 << 1 << QTransform() << 1;
        QTest::newRow("short box") << QRect(0, 0, 90, 30) << 10 << 1 << QTransform() << 1;
        QTest::newRow("radius above half") << QRect(2, 2, 40, 24) << 30 << 1 << QTransform() << 1;
        QTest::newRow("square corners") << QRect(1, 1, 120, 200) << 0 << 1 << QTransform() << 1;
        QTest::newRow("double pixels") << QRect(4, 4, 200, 150) << 14 << 2 << QTransform() << 1;
        QTest::newRow("moved") << QRect(0, 0, 150, 180) << 12 << 1 << QTransform::fromTranslate(7, 9)
                               << 1;
        QTest::newRow("half-pixel move") << QRect(0, 0, 150, 180) << 12 << 1
                                         << QTransform::fromTranslate(0.5, 0.5) << 1;
        QTest::newRow("scaled") << QRect(0, 0, 100, 120) << 12 << 1 << QTransform::fromScale(1.5, 1.5)
                                << 1;
        QTest::newRow("wide edge") << QRect(3, 5, 211, 44) << 14 << 1 << QTransform() << 2;
        QTest::newRow("wide edge, double pixels") << QRect(3, 5, 211, 44) << 14 << 2 << QTransform()
                                                  << 2;
        QTest::newRow("wide edge, square") << QRect(3, 5, 211, 44) << 0 << 1 << QTransform() << 3;
        QTest::newRow("edge wider than corners") << QRect(3, 5, 211, 44) << 2 << 1 << QTransform()
                                                 << 3;
    }
    void surface_paints_like_one_rounded_shape() {
        QFETCH(QRect, rect);
        QFETCH(int, radius);
        QFETCH(int, ratio);
        QFETCH(QTransform, transform);
        QFETCH(int, edge_width);
        // A nearly transparent fill and edge make any band or corner painted twice stand out as a
        // brighter pixel.
        const SurfaceLook look{QColor(255, 255, 255, 9), QColor(255, 255, 255, 20), radius, edge_width};
        auto canvas = [&] {
            // The canvas is 340 by 540 logical pixels at the row's device pixel ratio, filled with
            // a dark window colour that the faint surface is blended over.
            QImage img(340 * ratio, 540 * ratio, QImage::Format_ARGB32_Premultiplied);
            img.setDevicePixelRatio(ratio);
            img.fill(QColor(0x14, 0x19, 0x22));
            return img;
        };
        QImage pieces = canvas();
        {
            QPainter p(&pieces);
            p.setTransform(transform);
            paint_surface(p, rect, look);
        }
        // The reference is one antialiased rounded rect filled with the fill colour, then the ring
        // between it and a shape inset by the edge width, filled with the edge colour.
        QImage whole = canvas();
        {
            QPainter p(&whole);
            p.setTransform(transform);
            p.setRenderHint(QPainter::Antialiasing);
            // The radius is clamped to half the shorter side. In "radius above half", 40 by 24
            // with radius 30 gives min(30, 12) = 12.
            const int r = std::min(radius, std::min(rect.width(), rect.height()) / 2);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect), r, r);
            QPainterPath inner;
            const int e = edge_width;
            // The inner radius is the outer one minus the edge width, never below 0. With radius 2
            // and edge 3 the inner corners are square.
            inner.addRoundedRect(QRectF(rect).adjusted(e, e, -e, -e), std::max(0, r - e),
                                 std::max(0, r - e));
            p.fillPath(shape, look.fill);
            p.fillPath(shape.subtracted(inner), look.edge);
        }
        // Tracks the largest per-channel difference and where it occurs. A difference of 1 is
        // allowed for antialiasing rounding.
        int worst = 0;
        QPoint where;
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x) {
                const QRgb a = pieces.pixel(x, y), b = whole.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                if (d > worst) {
                    worst = d;
                    where = QPoint(x, y);
                }
            }
        }
        QVERIFY2(worst <= 1, qPrintable(QStringLiteral("off by %1 at %2,%3")
                                            .arg(worst).arg(where.x()).arg(where.y())));
        // The surface is there at all: its middle differs from the window.
        const QPoint middle = transform.map(rect.center()) * ratio;
        QVERIFY(pieces.pixel(middle) != canvas().pixel(middle));

        // Without colours from the sheets it paints nothing (not black).
        QImage bare = canvas();
        {
            QPainter p(&bare);
            p.setTransform(transform);
            // Default-constructed QColors are invalid. The result must equal a fresh canvas pixel
            // for pixel.
            paint_surface(p, rect, SurfaceLook{{}, {}, radius});
        }
        QCOMPARE(bare, canvas());
    }

    // The remembered heights must be the ones a plain wrapped label gives,
    // also after every change that moves the lines.
    void wrap_label_answers_as_a_wrapped_label() {
        const QString long_text = QStringLiteral(
            "Eingetragene Tage sind im Stundenplan gesperrt. Schon schulfreie Tage behalten "
            "ihren Grund.");
        WrapLabel cached(long_text);
        QLabel plain(long_text);
        plain.setWordWrap(true);
        QVERIFY(cached.wordWrap());
        QVERIFY(cached.hasHeightForWidth());
        const auto same_heights = [&](const char* step) {
            // The widths come back to 120 and 40, so an answer remembered from an earlier ask is
            // read again after each change.
            for (const int width : {40, 120, 260, 120, 900, 40}) {
                if (cached.heightForWidth(width) != plain.heightForWidth(width)) {
                    qWarning("%s: width %d: %d instead of %d", step, width,
                             cached.heightForWidth(width), plain.heightForWidth(width));
                    return false;
                }
            }
            return true;
        };
        QVERIFY(same_heights("first"));
        // Two lines fit where one did not: a stale height would cut the text.
        QVERIFY(plain.heightForWidth(120) > plain.heightForWidth(900));

        const QString longer = long_text + QLatin1Char(' ') + long_text;
        cached.setText(longer);
        plain.setText(longer);
        QVERIFY(same_heights("text"));

        QFont big = cached.font();
        big.setPixelSize(24);
        cached.setFont(big);
        plain.setFont(big);
        QVERIFY(same_heights("font"));

        // The style sheet changes the font without a setFont call, so the label's heights must
        // follow style changes too.
        cached.setStyleSheet(QStringLiteral("QLabel { font-size: 9px; }"));
        plain.setStyleSheet(QStringLiteral("QLabel { font-size: 9px; }"));
        QVERIFY(same_heights("style sheet"));

        // Both the label margin and the contents margins take width from the text, so each must
        // reach the heights.
        cached.setMargin(11);
        plain.setMargin(11);
        cached.setContentsMargins(5, 7, 5, 7);
        plain.setContentsMargins(5, 7, 5, 7);
        QVERIFY(same_heights("margins"));

        cached.setTextFormat(Qt::RichText);
        plain.setTextFormat(Qt::RichText);
        cached.setText(QStringLiteral("<b>Fett</b> ") + longer);
        plain.setText(QStringLiteral("<b>Fett</b> ") + longer);
        QVERIFY(same_heights("rich text"));

        // Many widths, as a label resized by hand is asked about.
        for (int width = 30; width < 700; width += 17) {
            QCOMPARE(cached.heightForWidth(width), plain.heightForWidth(width));
        }
    }

    void card_body() {
        // The card's body is its own layout, with 14 pixels of margin on every side and spacing
        // 10. The second constructor argument sets all four margins, here 6.
        Card plain;
        QCOMPARE(plain.body()->contentsMargins(), QMargins(14, 14, 14, 14));
        QCOMPARE(plain.body()->spacing(), 10);
        QCOMPARE(plain.layout(), plain.body());
        QWidget parent;
        Card tight(&parent, 6);
        QCOMPARE(tight.parentWidget(), &parent);
        QCOMPARE(tight.body()->contentsMargins(), QMargins(6, 6, 6, 6));
    }

    // The teacher's names as typed: markup stays text, a long name is cut
    // to its column and shown whole (escaped) in the tooltip, a short one
    // has none; the list is as tall as its rows and never wider than it is given.
    void row_list_shows_names_as_typed_data() {
        // The names range from short and plain to markup and very long ones, including one word
        // with no place to break.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short") << "Mathe" << false;
        QTest::newRow("markup") << "<b>Bio</b> & <i>Chemie</i>" << false;
        QTest::newRow("100 characters") << QString(100, QLatin1Char('m')) << true;
        QTest::newRow("markup, long") << "<a href='x'>" + QString(300, QLatin1Char('W')) << true;
        QTest::newRow("one word of 300 letters") << QString(300, QChar(0xdf)) << true;
    }
    void row_list_shows_names_as_typed() {
        QFETCH(QString, name);
        QFETCH(bool, cut);
        auto list = subject_list();
        list->set_rows({row(1, QStringLiteral("Deutsch")), row(2, name)});
        // The list is as tall as its header plus two rows of 34. Its minimum width stays under 300
        // even for a 300-character name, so the name column does not grow with the text.
        QCOMPARE(list->sizeHint().height(), RowList::HEADER_HEIGHT + 2 * 34);
        QCOMPARE(list->minimumSizeHint().height(), RowList::HEADER_HEIGHT + 2 * 34);
        QVERIFY(list->minimumSizeHint().width() < 300);

        // The shown name must fit its rect, which ends before the swatch column. It ends with the
        // ellipsis character exactly when it is cut, and is otherwise the name unchanged.
        const QRect name_rect = list->name_rect(1);
        QVERIFY(name_rect.right() < list->swatch_rect(1).left());
        const QString shown = list->shown_name(1);
        QVERIFY(list->fontMetrics().horizontalAdvance(shown) <= name_rect.width());
        QCOMPARE(shown.endsWith(QChar(0x2026)), cut);
        if (!cut) QCOMPARE(shown, name);
        // Over the name, the tooltip reads the whole name only when it was cut. Through shown_tip,
        // markup must come back as the typed characters, so the tooltip must escape it.
        const QString tip = list->tooltip_at(name_rect.center());
        QCOMPARE(shown_tip(tip), cut ? name : QString());
        // The colour swatch names its stored colours.
        QCOMPARE(shown_tip(list->tooltip_at(list->swatch_rect(1).center())),
                 QStringLiteral("Hintergrund: #214a72\nRahmen: #3f86c9\nText: #ffffff"));
    }

    // Each click names its row's record, also after rows went or moved;
    // a press released off the button does nothing.
    void row_list_clicks_name_their_record() {
        auto list = subject_list();
        // Each click emits the button index and the row's record id. Row 1, button 1 gives {1,
        // 12}, and row 2, button 0 gives {0, 13}.
        QSignalSpy clicked(list.get(), &RowList::button_clicked);
        list->set_rows({row(11, "A"), row(12, "B"), row(13, "C")});
        QTest::mouseClick(list.get(), Qt::LeftButton, {}, list->button_rect(1, 1).center());
        QTest::mouseClick(list.get(), Qt::LeftButton, {}, list->button_rect(2, 0).center());
        QCOMPARE(clicked, (Clicks{{1, qint64(12)}, {0, qint64(13)}}));

        clicked.clear();
        // After the rows are replaced, clicks follow the new order: row 0 is now record 13 and row
        // 1 record 11. The empty space below the last row emits nothing.
        list->set_rows({row(13, "C"), row(11, "A")});
        const QRect gone = list->button_rect(1, 1).translated(0, 34);  // where the third row was
        QTest::mouseClick(list.get(), Qt::LeftButton, {}, gone.center());
        QTest::mouseClick(list.get(), Qt::LeftButton, {}, list->button_rect(0, 1).center());
        QTest::mouseClick(list.get(), Qt::LeftButton, {}, list->button_rect(1, 0).center());
        QCOMPARE(clicked, (Clicks{{1, qint64(13)}, {0, qint64(11)}}));

        clicked.clear();
        // A press on one button and a release on another is no click, and a click on the name area
        // hits no button.
        QTest::mousePress(list.get(), Qt::LeftButton, {}, list->button_rect(0, 0).center());
        QTest::mouseRelease(list.get(), Qt::LeftButton, {}, list->button_rect(0, 1).center());
        QTest::mouseClick(list.get(), Qt::LeftButton, {}, list->name_rect(0).center());
        QCOMPARE(clicked.size(), 0);
        // Each button's tooltip is its text from the button list, as plain text.
        QCOMPARE(list->tooltip_at(list->button_rect(1, 1).center()), QStringLiteral("Fach löschen"));
        QCOMPARE(list->tooltip_at(list->button_rect(1, 0).center()), QStringLiteral("Farben bearbeiten"));
    }

    // The button under the pointer lights up and shows the pointing hand;
    // rows that change under a resting pointer take the hover along.
    void row_list_hover() {
        // hovered_button numbers buttons row by row, two per row, so row 1, button 1 is 1 × 2 + 1
        // = 3.
        auto list = subject_list();
        list->set_rows({row(1, "A"), row(2, "B")});
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        const QRect b = list->button_rect(1, 1);
        // The sample point sits 3 pixels in from the button's left edge, at half its height, clear
        // of the icon, so the hover colour shows there.
        const QPoint fill = b.topLeft() + QPoint(3, b.height() / 2);  // inside, beside the icon
        const QRgb at_rest = list->grab().toImage().pixel(fill);

        QTest::mouseMove(list.get(), b.center());
        // Hover arrives through events, so QTRY_COMPARE waits for it.
        QTRY_COMPARE(list->hovered_button(), 3);
        QCOMPARE(list->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(list->grab().toImage().pixel(fill) != at_rest);

        // Replacing the rows clears the hover and resets the cursor right away, without waiting
        // for a mouse move.
        list->set_rows({row(1, "A")});  // the hovered row went
        QCOMPARE(list->hovered_button(), -1);
        QCOMPARE(list->cursor().shape(), Qt::ArrowCursor);
        QTest::mouseMove(list.get(), list->button_rect(0, 0).center());
        QTRY_COMPARE(list->hovered_button(), 0);
        QTest::mouseMove(list.get(), list->name_rect(0).center());
        QTRY_COMPARE(list->hovered_button(), -1);
        QCOMPARE(list->cursor().shape(), Qt::ArrowCursor);
    }

    // Tab walks into the list, through its buttons and out again; Space
    // presses the focused button; an empty list is skipped.
    void row_list_keyboard() {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* before = new QLineEdit(&host);
        auto list_owner = subject_list(&host);
        // Ownership passes to host, which deletes the list, so the unique_ptr must let go.
        RowList* list = list_owner.release();
        auto* after = new QLineEdit(&host);
        layout->addWidget(before);
        layout->addWidget(list);
        layout->addWidget(after);
        QSignalSpy clicked(list, &RowList::button_clicked);
        host.show();
        QVERIFY(QTest::qWaitForWindowActive(&host));

        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        // An empty list takes no focus, so Tab goes straight past it.
        QVERIFY(after->hasFocus());  // nothing to reach in an empty list

        list->set_rows({row(7, "A"), row(8, "B")});
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(list->hasFocus());
        // Tab enters the list at button 0. Tab moves to button 1, and Down moves one row with the
        // same column, to 3.
        QCOMPARE(list->focused_button(), 0);
        QTest::keyClick(list, Qt::Key_Tab);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->focused_button(), 3);
        QCOMPARE(list->accessibleName(), QStringLiteral("Fach löschen: B"));
        // Space presses button 3, giving {1, 8}. Left moves to button 2, and Return presses it,
        // giving {0, 8}.
        QTest::keyClick(list, Qt::Key_Space);
        QTest::keyClick(list, Qt::Key_Left);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(clicked, (Clicks{{1, qint64(8)}, {0, qint64(8)}}));
        // From button 2, Tab goes to 3 and then leaves the list. Backtab comes back in at the last
        // button, 3.
        QTest::keyClick(list, Qt::Key_Tab);
        QTest::keyClick(list, Qt::Key_Tab);
        QVERIFY(after->hasFocus());
        QTest::keyClick(after, Qt::Key_Backtab);
        QVERIFY(list->hasFocus());
        QCOMPARE(list->focused_button(), 3);
        QTest::mouseClick(list, Qt::LeftButton, {}, list->button_rect(0, 1).center());
        QCOMPARE(clicked.last(), (QList<QVariant>{1, qint64(7)}));

        // The rows go while a button has the focus: the focus moves on.
        list->set_rows({});
        QVERIFY(!list->hasFocus());
    }

    // Each icon is drawn inside its square in the colour asked for, and the
    // icon made from it is as sharp as the screen.
    void line_icons_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("trash") << int(LineIcon::Trash);
        QTest::newRow("palette") << int(LineIcon::Palette);
        QTest::newRow("clear") << int(LineIcon::Clear);
    }
    void line_icons() {
        QFETCH(int, kind);
        // The icon is painted into the 16-square at (8, 8) of a transparent 32-square image, so
        // any ink outside that square is an overdraw.
        QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            paint_line_icon(p, LineIcon(kind), QRectF(8, 8, 16, 16), QColor(200, 10, 20));
        }
        int inked = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.alpha() == 0) continue;
                QVERIFY2(x >= 8 && x < 24 && y >= 8 && y < 24, "ink outside the icon's square");
                ++inked;
                // Pixels at alpha 200 or more are the strokes' middles. They must match the
                // requested colour within small tolerances left for antialiasing.
                if (c.alpha() >= 200) {  // the strokes' middles: the colour asked for
                    QVERIFY(qAbs(c.red() - 200) <= 6 && c.green() <= 16 && qAbs(c.blue() - 20) <= 6);
                }
            }
        }
        // At least 30 inked pixels ensure that an icon drawing almost nothing fails.
        QVERIFY(inked >= 30);
        const QIcon icon = line_icon(LineIcon(kind), Qt::white, 16);
        QVERIFY(!icon.isNull());
        // The first pixmap size is 16 by 16 times the device pixel ratio, so the icon is rendered
        // at screen resolution.
        QCOMPARE(icon.availableSizes().value(0), QSize(16, 16) * qApp->devicePixelRatio());
    }
};

KALVORA_TEST_MAIN(TestWidgets)
#include "test_widgets.moc"
