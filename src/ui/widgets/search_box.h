#pragma once

#include "core/search.h"

#include <QColor>
#include <QDate>
#include <QFrame>
#include <QLineEdit>

class Database;
class QListWidget;
class QListWidgetItem;
class QTimer;

// The list of hits under the search field. A child of the window (not a
// window of its own), so the field keeps the keyboard while it shows. The
// theme sets the colour of the matched words (qproperty-highlightColor).
class SearchPopup : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QColor highlightColor READ highlight_color WRITE set_highlight_color)
public:
    explicit SearchPopup(QWidget* parent);

    QColor highlight_color() const { return highlight_; }
    void set_highlight_color(const QColor& c) { highlight_ = c; }
    QListWidget* list() const { return list_; }

private:
    QColor highlight_{255, 196, 46};
    QListWidget* list_ = nullptr;
};

// The search field of the top bar. Typing searches after a short pause and
// lists the hits grouped as plans, sequences and appointments; arrows move,
// Enter chooses, Esc closes. Choosing a hit tells where to go.
class SearchBox : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchBox(Database& db, QWidget* parent = nullptr);

    // The pause after the last key before the search runs.
    static constexpr int kPauseMs = 250;
    // The longest text the field takes.
    static constexpr int kMaxQueryLength = 200;

    // Runs the search for the text now (what the pause ends in).
    void search_now();
    // The popup; null before the first search.
    SearchPopup* popup() const { return popup_; }
    bool popup_visible() const;
    // Chooses the row of the popup's list (what Enter and a click do).
    void choose_row(int row);

    // The text a hit's row shows, for reading it back: its first line
    // (date or sequence, subject, class) and its matched text as markup.
    static QString meta_line(const PlanHit& h);
    static QString meta_line(const SequenceHit& h);
    static QString meta_line(const AppointmentHit& h);
    // The excerpt as rich text: the teacher's text escaped, the matches
    // in `color`.
    static QString highlighted_html(const Excerpt& e, const QColor& color);

signals:
    void plan_chosen(const QDate& date);
    void sequence_chosen(qint64 sequence_id, qint64 entry_id);  // entry 0: the sequence itself
    void appointment_chosen(qint64 appointment_id);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ensure_popup();
    void show_results(const SearchResults& results);
    void add_header(const QString& text);
    void add_note(const QString& text);
    void add_hit(const QString& meta, const Excerpt& title, const Excerpt& excerpt,
                 const QVariant& target);
    void place_popup();
    void hide_popup();
    void move_selection(int step);

    Database& db_;
    QTimer* pause_ = nullptr;
    SearchPopup* popup_ = nullptr;
};
