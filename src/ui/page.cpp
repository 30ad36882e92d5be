/*
 * Gives a page a guarded way to fill itself from stored data. fill() runs a step, and when that
 * step throws it covers the page with an error panel that shows the exception text and a retry
 * button. The failed step is kept in failed_step_ and is run again after each later step, so the
 * panel goes away only once everything that failed has worked. The panel is built on the first
 * error and reused after that, and show_error and resizeEvent keep it covering the whole page.
 */
#include "ui/page.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <exception>

namespace {

const char* const ERROR_STYLE = R"(
QWidget#PageError { background-color: #141922; }
QFrame#PageErrorCard {
  background-color: rgba(255, 255, 255, 9);
  border: 1px solid rgba(255, 255, 255, 20); border-radius: 16px;
}
QFrame#PageErrorCard QLabel { background: transparent; border: none; }
)";

}  // namespace

// Example: step A throws, so failed_step_ becomes A and the panel is shown. A week change then
// calls fill(B): B runs, then A runs again. If both succeed, failed_step_ is cleared, the panel
// hides and fill returns true.
bool Page::fill(const std::function<void()>& step) {
    // A step after a failed one also repeats the failed one: a week change
    // alone would otherwise hide the message over a page never drawn.
    const std::function<void()> earlier = failed_step_;
    try {
        step();
        if (earlier) earlier();
    } catch (const std::exception& e) {
        // An older failure stays the one to repeat; only a first failure records the step that
        // threw.
        failed_step_ = earlier ? earlier : step;
        show_error(QString::fromUtf8(e.what()));
        return false;
    } catch (...) {
        failed_step_ = earlier ? earlier : step;
        // An exception of any other type carries no text, so the detail line stays hidden.
        show_error(QString());
        return false;
    }
    failed_step_ = nullptr;
    if (error_) error_->hide();
    return true;
}

// Returns null both before any error and after a later success has hidden the panel.
QWidget* Page::error_panel() const { return error_ && !error_->isHidden() ? error_ : nullptr; }

void Page::show_error(const QString& detail) {
    if (!error_) {
        error_ = new QWidget(this);
        error_->setObjectName(QStringLiteral("PageError"));
        error_->setAttribute(Qt::WA_StyledBackground, true);
        error_->setStyleSheet(QString::fromUtf8(ERROR_STYLE));
        auto* outer = new QVBoxLayout(error_);
        outer->setContentsMargins(24, 24, 24, 24);
        auto* card = new QFrame(error_);
        card->setObjectName(QStringLiteral("PageErrorCard"));
        // A fixed width lets the wrapped lines claim the height they need.
        card->setFixedWidth(560);
        auto* body = new QVBoxLayout(card);
        body->setContentsMargins(22, 20, 22, 20);
        body->setSpacing(10);
        auto* head = new QLabel(QStringLiteral("Diese Seite kann gerade nicht angezeigt werden."), card);
        head->setObjectName(QStringLiteral("PageErrorTitle"));
        head->setProperty("role", "sectiontitle");
        head->setWordWrap(true);
        auto* lead = new QLabel(
            QStringLiteral("Die Daten dieser Seite konnten nicht gelesen werden. Die anderen Seiten "
                           "funktionieren weiter; gespeicherte Daten bleiben unverändert."),
            card);
        lead->setWordWrap(true);
        error_detail_ = new QLabel(card);
        error_detail_->setObjectName(QStringLiteral("PageErrorDetail"));
        error_detail_->setProperty("role", "muted");
        // The store's message may quote stored text: never markup.
        error_detail_->setTextFormat(Qt::PlainText);
        error_detail_->setWordWrap(true);
        error_detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* again = new QPushButton(QStringLiteral("Erneut versuchen"), card);
        again->setObjectName(QStringLiteral("PageErrorRetry"));
        again->setAutoDefault(false);
        connect(again, &QPushButton::clicked, this, [this] { retry(); });
        body->addWidget(head);
        body->addWidget(lead);
        body->addWidget(error_detail_);
        body->addWidget(again, 0, Qt::AlignLeft);
        outer->addStretch(1);
        outer->addWidget(card, 0, Qt::AlignHCenter);
        outer->addStretch(2);
    }
    // An empty detail hides its label instead of leaving a blank line in the card.
    error_detail_->setText(detail);
    error_detail_->setVisible(!detail.isEmpty());
    // Centred in the panel the card gets only its plain size hint; the
    // wrapped lines need the height for its width.
    if (QWidget* card = error_->findChild<QFrame*>(QStringLiteral("PageErrorCard"))) {
        card->ensurePolished();
        const int height = card->layout()->heightForWidth(card->width());
        // A height of zero or less means the layout gives no height for the width, so the card
        // keeps the size it has.
        if (height > 0) card->setFixedHeight(height);
    }
    // The panel is a plain child laid over the page, outside the page's layout, so it is sized to
    // the whole page and raised above the page's own widgets.
    error_->setGeometry(rect());
    error_->raise();
    error_->show();
}

void Page::retry() {
    if (!failed_step_) return;
    // An empty step makes fill run only the stored failed step; when nothing has failed there is
    // nothing to retry.
    fill([] {});
}

void Page::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Keeps the panel covering the page at every size, whether it is shown or hidden.
    if (error_) error_->setGeometry(rect());
}
