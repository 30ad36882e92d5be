// The theme as the teacher sees it: rendered offscreen with the real style
// sheet. With KALVORA_SHOT_DIR set, the renders are also saved there as PNGs
// for a look by eye.

#include "core/db.h"
#include "test_support.h"
#include "ui/main_window.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/color_swatch.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/pill_button.h"
#include "ui/widgets/surface.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Returns at once unless KALVORA_SHOT_DIR is set, so a normal run writes nothing. Otherwise it
// grabs the widget as currently painted and writes dir/name.png. The result of save() is ignored,
// so a folder that cannot be written never fails a test.
void save_shot(QWidget& w, const QString& name) {
    const QString dir = qEnvironmentVariable("KALVORA_SHOT_DIR");
    if (dir.isEmpty()) return;
    w.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// HSL lightness from 0 to 1 (black gives 0, white gives 1). The tests compare it with fixed
// thresholds, such as below 0.2 for a dark surface and above 0.7 for light text.
double lightness(const QColor& c) { return c.toHsl().lightnessF(); }

// Sets the dynamic "role" property only when a role is passed. A null role gives a button with no
// role at all, which is the "Normal" button in the gallery.
QPushButton* role_button(const QString& text, const char* role, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    if (role) b->setProperty("role", role);
    return b;
}

// A form with every standard widget the pages use, in the theme.
QWidget* build_gallery() {
    // The root is a parentless QDialog, so the caller owns it; gallery() wraps it in a unique_ptr.
    // Every other widget is parented into it, directly or through a layout, so deleting the root
    // frees the whole form.
    auto* root = new QDialog();
    root->resize(1100, 760);
    auto* grid = new QHBoxLayout(root);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setSpacing(16);

    // The left column is a Card whose body() layout stacks one sample of each text style. Three of
    // them are named through the "role" property and the last through an object name.
    auto* left = new Card(root);
    auto* h1 = new QLabel(QStringLiteral("Überschrift"), left);
    h1->setProperty("role", "h1");
    left->body()->addWidget(h1);
    auto* muted = new QLabel(QStringLiteral("Ein Hinweis in gedämpfter Schrift."), left);
    muted->setProperty("role", "muted");
    left->body()->addWidget(muted);
    auto* section = new QLabel(QStringLiteral("Abschnitt"), left);
    section->setProperty("role", "sectiontitle");
    left->body()->addWidget(section);
    auto* h2 = new QLabel(QStringLiteral("Sequenz-Titel (H2)"), left);
    // This heading is picked out by object name rather than by the role property, so both ways of
    // naming a widget appear in the render.
    h2->setObjectName(QStringLiteral("H2"));
    left->body()->addWidget(h2);

    // An empty field showing its placeholder sits next to a filled one, so both states of a line
    // edit are visible.
    auto* edit = new QLineEdit(left);
    edit->setPlaceholderText(QStringLiteral("z.B. 1a"));
    left->body()->addWidget(edit);
    auto* filled = new QLineEdit(QStringLiteral("Bruchrechnung"), left);
    left->body()->addWidget(filled);
    auto* combo = new QComboBox(left);
    combo->addItems({QStringLiteral("Montag"), QStringLiteral("Dienstag"), QStringLiteral("Mittwoch")});
    left->body()->addWidget(combo);
    auto* row = new QHBoxLayout();
    // Fixed date and time values keep the saved renders identical from run to run.
    // setCalendarPopup gives the date edit its drop-down button.
    auto* date = new QDateEdit(QDate(2026, 12, 16), left);
    date->setCalendarPopup(true);
    date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    row->addWidget(date);
    row->addWidget(new QTimeEdit(QTime(8, 15), left));
    auto* spin = new QSpinBox(left);
    spin->setValue(6);
    row->addWidget(spin);
    // A second, narrow combo box: the fixed width of 64 pixels shows how the drop-down arrow fits
    // when there is little room.
    auto* hours = new QComboBox(left);
    hours->addItems({QStringLiteral("5"), QStringLiteral("6")});
    hours->setFixedWidth(64);
    row->addWidget(hours);
    left->body()->addLayout(row);
    auto* notes = new QPlainTextEdit(left);
    notes->setPlaceholderText(QStringLiteral("Kurzer Ablauf, Ziele, Sozialform, Hinweise …"));
    notes->setMaximumHeight(80);
    left->body()->addWidget(notes);
    auto* checks = new QHBoxLayout();
    // One checked and one unchecked check box, plus a checked radio button, show the indicator in
    // both states.
    auto* on = new QCheckBox(QStringLiteral("Nur Stunden mit Eintrag"), left);
    on->setChecked(true);
    checks->addWidget(on);
    checks->addWidget(new QCheckBox(QStringLiteral("Aus"), left));
    auto* radio = new QRadioButton(QStringLiteral("Wahl"), left);
    radio->setChecked(true);
    checks->addWidget(radio);
    left->body()->addLayout(checks);

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(role_button(QStringLiteral("Normal"), nullptr, left));
    buttons->addWidget(role_button(QStringLiteral("Hinzufügen"), "primary", left));
    buttons->addWidget(role_button(QStringLiteral("◀"), "ghost", left));
    buttons->addWidget(role_button(QStringLiteral("Löschen"), "danger", left));
    // A disabled button without a role completes the row of roles: none, primary, ghost, danger
    // and disabled.
    auto* disabled = role_button(QStringLiteral("Aus"), nullptr, left);
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    left->body()->addLayout(buttons);
    auto* pills = new QHBoxLayout();
    // Only "Setup" is made active, so an active pill and an inactive one stand side by side. The
    // trailing stretch keeps the pills and the swatch packed to the left.
    auto* active = new PillButton(QStringLiteral("Setup"), left);
    active->set_active(true);
    pills->addWidget(new PillButton(QStringLiteral("Dashboard"), left));
    pills->addWidget(active);
    pills->addWidget(new ColorSwatch(QStringLiteral("#214a72"), QStringLiteral("#3f86c9"),
                                     QStringLiteral("#ffffff"), left));
    pills->addStretch(1);
    left->body()->addLayout(pills);
    // Standard Save and Cancel buttons, so the style of Qt's own dialog buttons is rendered as
    // well.
    auto* box = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, left);
    left->body()->addWidget(box);
    left->body()->addStretch(1);
    grid->addWidget(left, 1);

    auto* right = new QVBoxLayout();
    auto* panel = new QFrame(root);
    panel->setProperty("role", "panel");
    auto* panel_layout = new QVBoxLayout(panel);
    // A list of eight classes with row 1 selected, so the selection colour shows. Its height is
    // capped at 150 pixels.
    auto* list = new QListWidget(panel);
    for (const char* t : {"Klasse 5a", "Klasse 6b", "Klasse 7c", "Klasse 8d", "Klasse 9e",
                          "Klasse 10f", "Klasse 11g", "Klasse 12h"}) {
        list->addItem(QString::fromUtf8(t));
    }
    list->setCurrentRow(1);
    list->setMaximumHeight(150);
    panel_layout->addWidget(list);
    // A 6 by 3 table in which only the first two columns get items, leaving "Aktionen" empty. Row
    // 2 is selected, and the last column stretches to fill the width.
    auto* table = new QTableWidget(6, 3, panel);
    table->setHorizontalHeaderLabels({QStringLiteral("Fach"), QStringLiteral("Farbe"),
                                      QStringLiteral("Aktionen")});
    for (int r = 0; r < 6; ++r) {
        table->setItem(r, 0, new QTableWidgetItem(QStringLiteral("Fach %1").arg(r + 1)));
        table->setItem(r, 1, new QTableWidgetItem(QStringLiteral("#214a72")));
    }
    table->selectRow(2);
    table->horizontalHeader()->setStretchLastSection(true);
    panel_layout->addWidget(table);
    right->addWidget(panel, 1);

    auto* group = new QGroupBox(QStringLiteral("Gruppe"), root);
    auto* group_layout = new QVBoxLayout(group);
    // The second tab is an empty QWidget. It is there only so that a selected and an unselected
    // tab can both be seen.
    auto* tabs = new QTabWidget(group);
    tabs->addTab(new QLabel(QStringLiteral("  Inhalt des ersten Reiters")), QStringLiteral("Erster"));
    tabs->addTab(new QWidget(), QStringLiteral("Zweiter"));
    tabs->setMaximumHeight(90);
    group_layout->addWidget(tabs);
    right->addWidget(group);
    // The calendar is given the same fixed date as the date edit, so its selected day stays put
    // between runs.
    auto* cal = new QCalendarWidget(root);
    cal->setSelectedDate(QDate(2026, 12, 16));
    cal->setMaximumHeight(230);
    right->addWidget(cal);
    grid->addLayout(right, 1);
    // The form is returned unshown; the caller must show it and wait for exposure before grabbing
    // it.
    return root;
}

}  // namespace

class TestShellLook : public QObject {
    Q_OBJECT

private slots:
    // Requires a QApplication, not just a QCoreApplication, because load_theme takes one. The
    // theme and the default database are set up once, for every test in this class.
    void initTestCase() {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        QVERIFY(app);
        load_theme(*app);
        db_ = Database::open_default();
    }

    // Qt drops an application sheet from its first syntax error on, with no
    // more than a line on the terminal: one lost brace takes every look
    // after it away.
    void the_whole_theme_parses() {
        // The list is static because the handler is a captureless lambda, converted to a plain
        // function pointer, which cannot reach a local variable. It is cleared here in case the
        // slot runs more than once.
        static QStringList warnings;
        warnings.clear();
        const auto previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });
        // Clearing the sheet first means load_theme sets a new value rather than the one already
        // in place.
        qApp->setStyleSheet(QString());
        load_theme(*qApp);
        // A fresh widget is polished while the handler is still installed, so any style sheet
        // complaint raised while the sheet is applied to it is captured.
        QWidget probe;
        probe.ensurePolished();
        // The previous handler is restored before any check runs, so a failing QVERIFY never
        // leaves warnings being swallowed.
        qInstallMessageHandler(previous);
        // Only messages that mention "stylesheet" (in any case) fail the test. On failure, every
        // captured line is printed so the broken rule can be found.
        QVERIFY2(warnings.filter(QStringLiteral("stylesheet"), Qt::CaseInsensitive).isEmpty(),
                 qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    // The window is dark and its text light: the pages' translucent white
    // overlays rely on both.
    void window_is_dark_with_light_text() {
        // The real main window over the shared database, at a fixed size. The test waits for
        // exposure so that grab() returns painted pixels, not a blank image.
        MainWindow w(*db_);
        w.resize(1150, 730);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QImage img = w.grab().toImage();
        // Both the top-left and the bottom-right corner, each 5 pixels in, must be dark. The week
        // label's palette text colour must be above 0.7 lightness.
        QVERIFY(lightness(img.pixelColor(5, 5)) < 0.2);
        QVERIFY(lightness(img.pixelColor(img.width() - 5, img.height() - 5)) < 0.2);
        QVERIFY(lightness(w.week_label()->palette().color(QPalette::WindowText)) > 0.7);
        save_shot(w, QStringLiteral("main_window"));
        // Each page is shown in turn. processEvents lets the switch lay out and paint before the
        // page is saved as page_<key>.png.
        for (const NavItem& item : NAV_ITEMS) {
            w.set_page(item.key);
            QApplication::processEvents();
            save_shot(w, QStringLiteral("page_") + item.key);
        }
    }

    // Cards and frames paint themselves in colours the theme gives them: a
    // name misspelt there would leave a page without its frames, silently.
    void every_surface_has_its_look_from_the_theme() {
        MainWindow w(*db_);
        w.resize(1150, 730);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Counts every visible Surface on every page, so a surface shared by several pages is
        // counted once per page. The minimum of 10 at the end stops the test from passing when
        // findChildren finds nothing.
        int seen = 0;
        for (const NavItem& item : NAV_ITEMS) {
            w.set_page(item.key);
            QApplication::processEvents();
            for (Surface* s : w.findChildren<Surface*>()) {
                if (!s->isVisible()) continue;
                ++seen;
                // The label ClassName#objectName is printed on failure to say which surface lacks
                // a fill, an edge or a radius.
                const QString name = QString::fromLatin1(s->metaObject()->className()) +
                                     QLatin1Char('#') + s->objectName();
                QVERIFY2(s->fill().alpha() > 0 && s->edge().alpha() > 0 && s->radius() > 0,
                         qPrintable(name));
            }
        }
        QVERIFY(seen >= 10);
    }

    // The chosen pill stands out from the others and keeps the bar's height.
    void active_pill_is_marked() {
        MainWindow w(*db_);
        w.resize(1150, 730);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        PillButton* setup = w.button(QStringLiteral("setup"));
        PillButton* dash = w.button(QStringLiteral("dashboard"));
        const QImage a = setup->grab().toImage();
        const QImage b = dash->grab().toImage();
        // The same point in both grabs: 6 pixels in from the left, half way down. The active pill
        // must be lighter there by more than 0.3; for example, 0.55 against 0.2 passes.
        const QPoint probe(6, a.height() / 2);
        QVERIFY(lightness(a.pixelColor(probe)) > lightness(b.pixelColor(probe)) + 0.3);
        QCOMPARE(setup->height(), dash->height());
        // Pills must be at least 34 pixels tall, and their parent bar must be at least that tall,
        // so no pill is clipped.
        QVERIFY(setup->height() >= 34);
        QVERIFY(setup->parentWidget()->height() >= setup->height());
        // Pages whose content would like more height than the window has
        // (Stundenplan, Planen, Backups) leave the pills whole.
        for (const NavItem& item : NAV_ITEMS) {
            w.set_page(item.key);
            QApplication::processEvents();
            // The page key is printed on failure to say which page squeezed the bar.
            QVERIFY2(setup->parentWidget()->height() >= setup->height(), qPrintable(item.key));
            QCOMPARE(setup->y(), 0);
        }
    }

    // Pages may size and weigh a label's font in code; the theme keeps both.
    void fonts_set_in_code_survive_the_theme() {
        // The big label sets its own font in code, at 22 pixels and DemiBold; the plain label sets
        // none. The checks run after showing, once the theme has been applied to both.
        QWidget host;
        auto* big = new QLabel(QStringLiteral("Titel"), &host);
        QFont f = big->font();
        f.setPixelSize(22);
        f.setWeight(QFont::DemiBold);
        big->setFont(f);
        auto* plain = new QLabel(QStringLiteral("Text"), &host);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(big->font().pixelSize(), 22);
        QCOMPARE(big->font().weight(), QFont::DemiBold);
        // 13 pixels is the size the plain label is expected to get from the theme itself.
        QCOMPARE(plain->font().pixelSize(), 13);
    }

    // Icon buttons in table rows are flat auto-raise buttons: no frame at
    // rest, and the whole icon size they ask for.
    void auto_raise_tool_buttons_are_flat() {
        // The button sits on a Card, so the pixels beside it are the card's fill, the background a
        // table row's icon button would have.
        QDialog host;
        auto* layout = new QVBoxLayout(&host);
        auto* card = new Card(&host);
        layout->addWidget(card);
        auto* button = new QToolButton(card);
        button->setAutoRaise(true);
        // A solid red 16 by 16 pixmap lets the icon's pixels be found by colour alone.
        QPixmap red(16, 16);
        red.fill(Qt::red);
        button->setIcon(QIcon(red));
        button->setFixedSize(28, 28);
        button->setIconSize(QSize(16, 16));
        card->body()->addWidget(button);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        button->clearFocus();  // keyboard focus rightly rings it
        const QImage img = host.grab().toImage();
        // The button's rectangle in host coordinates. A pixel 3 to the left of it must match the
        // button's own left-edge pixel exactly, which rules out any frame or fill at rest.
        const QRect r(button->mapTo(&host, QPoint(0, 0)), button->size());
        const QColor outside = img.pixelColor(r.left() - 3, r.center().y());
        const QColor edge = img.pixelColor(r.left(), r.center().y());
        QCOMPARE(edge.rgb(), outside.rgb());
        // Counts strongly red pixels along the button's middle row. Exactly 16 means the icon is
        // drawn at full size, neither scaled nor clipped; a 14-pixel icon would give 14.
        int red_width = 0;
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, r.center().y());
            red_width += c.red() > 200 && c.green() < 60 ? 1 : 0;
        }
        QCOMPARE(red_width, 16);
    }

    void gallery() {
        // The gallery is owned here, so it is deleted when the slot ends, even on a failed check.
        std::unique_ptr<QWidget> g(build_gallery());
        g->show();
        QVERIFY(QTest::qWaitForWindowExposed(g.get()));
        save_shot(*g, QStringLiteral("gallery"));

        // A question box's top-left pixel must be dark, so Qt's standard message box takes the
        // theme too.
        QMessageBox box(QMessageBox::Question, QStringLiteral("Löschen"),
                        QStringLiteral("Fach „Mathe“ wirklich löschen?"),
                        QMessageBox::Yes | QMessageBox::No);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QImage img = box.grab().toImage();
        QVERIFY(lightness(img.pixelColor(3, 3)) < 0.2);
        save_shot(box, QStringLiteral("message_box"));

        QMenu menu;
        menu.addAction(QStringLiteral("Stunde planen …"));
        menu.addAction(QStringLiteral("Teilen …"));
        menu.addSeparator();
        menu.addAction(QStringLiteral("Leeren"))->setEnabled(false);
        // popup() shows the menu without blocking. Making the first action active puts the hover
        // highlight into the shot, and the menu is closed afterwards.
        menu.popup(QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        menu.setActiveAction(menu.actions().first());
        save_shot(menu, QStringLiteral("menu"));
        menu.close();

        QComboBox combo;
        combo.addItems({QStringLiteral("5a"), QStringLiteral("6b"), QStringLiteral("7c")});
        combo.show();
        combo.showPopup();
        // The drop-down list lives in its own top-level window, reached through view()->window().
        // It is sampled 3 pixels from the top, at the middle, and must be darker than 0.25.
        QWidget* popup = combo.view()->window();
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        save_shot(*popup, QStringLiteral("combo_popup"));
        QVERIFY(lightness(popup->grab().toImage().pixelColor(popup->width() / 2, 3)) < 0.25);
        combo.hidePopup();

        // The standard pickers are Qt's own widgets here, themed like the rest.
        QFileDialog files(nullptr, QStringLiteral("Dateien hinzufügen"), QDir::homePath());
        // DontUseNativeDialog makes Qt build the dialog from its own widgets, which the
        // application style sheet can reach.
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.show();
        QVERIFY(QTest::qWaitForWindowExposed(&files));
        save_shot(files, QStringLiteral("file_dialog"));
        QColorDialog colors(QColor(QStringLiteral("#214a72")));
        colors.setOption(QColorDialog::DontUseNativeDialog);
        colors.show();
        QVERIFY(QTest::qWaitForWindowExposed(&colors));
        save_shot(colors, QStringLiteral("color_dialog"));
        // As with the message box, the colour dialog's corner must be dark.
        QVERIFY(lightness(colors.grab().toImage().pixelColor(3, 3)) < 0.2);
    }

private:
    // Opened in initTestCase and kept for the whole class; every MainWindow in these tests is
    // built over it.
    std::unique_ptr<Database> db_;
};

KALVORA_TEST_MAIN(TestShellLook)
#include "test_shell_look.moc"
