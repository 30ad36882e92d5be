/*
 * Tests drive SubjectColorDialog through its named buttons and its button box, while
 * modal::ScriptedModals answers the colour pickers from a queue and records each picker call with
 * its kind and title. A picker that finds no queued answer counts as cancelled. The checks then
 * read the result, colors() and the "preview" label's text and style sheet.
 */
#include "test_support.h"
#include "scripted_modals.h"
#include "ui/dialogs/subject_color_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

class TestSubjectColorDialog : public QObject {
    Q_OBJECT

    static void click(SubjectColorDialog& d, const char* name) {
        // The buttons are found by object name. QVERIFY2 only returns from this helper, so a
        // missing button is reported but the calling test goes on.
        auto* b = d.findChild<QPushButton*>(QString::fromLatin1(name));
        QVERIFY2(b, name);
        b->click();
    }
    static void press(SubjectColorDialog& d, QDialogButtonBox::StandardButton which) {
        auto* box = d.findChild<QDialogButtonBox*>();
        QVERIFY(box);
        box->button(which)->click();
    }
    static QString preview(SubjectColorDialog& d) {
        // The preview text lists the background, border and text colours in that order, joined by
        // " / ".
        return d.findChild<QLabel*>(QStringLiteral("preview"))->text();
    }

private slots:
    void opens_with_title_preview_and_size() {
        SubjectColorDialog d(QStringLiteral("Physik"), QStringLiteral("#214a72"),
                             QStringLiteral("#3f86c9"), QStringLiteral("#ffffff"));
        // The title is "Farben – " followed by the subject name, with an en dash.
        QCOMPARE(d.windowTitle(), QStringLiteral("Farben – Physik"));
        QVERIFY(d.isModal());
        QCOMPARE(d.size(), QSize(460, 240));
        QCOMPARE(preview(d), QStringLiteral("#214a72 / #3f86c9 / #ffffff"));
        const QString style = d.findChild<QLabel*>(QStringLiteral("preview"))->styleSheet();
        QVERIFY(style.contains(QStringLiteral("background: #214a72")));
        QVERIFY(style.contains(QStringLiteral("border: 2px solid #3f86c9")));
        QVERIFY(style.contains(QStringLiteral("color: #ffffff")));
    }

    // Colours that no picker touched come back exactly as given, uppercase included. Lowercasing
    // applies only to picked colours.
    void ok_at_once_keeps_colours_exactly() {
        modal::ScriptedModals modals;
        SubjectColorDialog d(QStringLiteral("Deutsch"), QStringLiteral("#D32F2F"),
                             QStringLiteral("#B71C1C"), QStringLiteral("#FFFFFF"));
        press(d, QDialogButtonBox::Ok);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        const SubjectColors c = d.colors();
        QCOMPARE(c.bg, QStringLiteral("#D32F2F"));
        QCOMPARE(c.border, QStringLiteral("#B71C1C"));
        QCOMPARE(c.text, QStringLiteral("#FFFFFF"));
        // No picker was opened, so nothing was recorded.
        QVERIFY(modals.calls.empty());
    }

    void picked_colour_is_lowercase_and_cancelled_picker_keeps_colour() {
        modal::ScriptedModals modals;
        // Only one answer is queued, and the first picker opened takes it. The text and background
        // pickers then find none and count as cancelled.
        modals.answer_color(QColor(0xAB, 0xCD, 0xEF));  // border; the text picker is cancelled
        SubjectColorDialog d(QStringLiteral("Deutsch"), QStringLiteral("#D32F2F"),
                             QStringLiteral("#B71C1C"), QStringLiteral("#FFFFFF"));
        click(d, "pick_border");
        click(d, "pick_text");
        click(d, "pick_bg");  // cancelled as well
        press(d, QDialogButtonBox::Ok);

        const SubjectColors c = d.colors();
        QCOMPARE(c.bg, QStringLiteral("#D32F2F"));
        // QColor::name() gives lowercase "#rrggbb", so 0xAB, 0xCD, 0xEF becomes "#abcdef".
        QCOMPARE(c.border, QStringLiteral("#abcdef"));
        QCOMPARE(c.text, QStringLiteral("#FFFFFF"));
        QCOMPARE(preview(d), QStringLiteral("#D32F2F / #abcdef / #FFFFFF"));

        // Calls are recorded in click order, each titled after the colour it picks.
        QCOMPARE(modals.calls.size(), size_t(3));
        QCOMPARE(modals.calls[0].kind, modal::Kind::Color);
        QCOMPARE(modals.calls[0].title, QStringLiteral("Rahmenfarbe"));
        QCOMPARE(modals.calls[1].title, QStringLiteral("Textfarbe"));
        QCOMPARE(modals.calls[2].title, QStringLiteral("Hintergrundfarbe"));
    }

    void cancel_rejects() {
        modal::ScriptedModals modals;
        modals.answer_color(QColor(Qt::green));
        SubjectColorDialog d(QStringLiteral("Kunst"), QStringLiteral("#111111"),
                             QStringLiteral("#222222"), QStringLiteral("#333333"));
        // A colour is picked before cancelling, so the rejection does not depend on the pickers
        // having done nothing.
        click(d, "pick_bg");
        press(d, QDialogButtonBox::Cancel);
        QCOMPARE(d.result(), int(QDialog::Rejected));
    }

    // A stored colour is placed into a style sheet; only Qt's normalised form
    // may reach it.
    void foreign_colour_text_never_reaches_the_style_sheet() {
        // The background is text that would close the style rule. The style sheet must not carry
        // it, yet colors() still returns it unchanged.
        SubjectColorDialog d(QStringLiteral("X"), QStringLiteral("red; } QWidget { color: red"),
                             QStringLiteral("#3f86c9"), QStringLiteral("#ffffff"));
        const QString style = d.findChild<QLabel*>(QStringLiteral("preview"))->styleSheet();
        QVERIFY(!style.contains(QStringLiteral("QWidget")));
        QCOMPARE(d.colors().bg, QStringLiteral("red; } QWidget { color: red"));
    }

    // Qt drops "[*]" from a title as its modified mark; the name shows whole.
    void title_keeps_the_name_as_typed() {
        SubjectColorDialog d(QStringLiteral("Kunst [*] <b>"), QStringLiteral("#111111"),
                             QStringLiteral("#222222"), QStringLiteral("#333333"));
        d.show();
        // The native window title exists only once the window is shown, hence the wait for
        // exposure.
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.windowHandle()->title(), QStringLiteral("Farben – Kunst [*] <b>"));
    }
};

KALVORA_TEST_MAIN(TestSubjectColorDialog)
#include "test_subject_color_dialog.moc"
