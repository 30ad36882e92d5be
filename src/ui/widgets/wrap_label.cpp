/*
 * Keeps QLabel's height-for-width answers in a short vector of (width, height) pairs, valid for
 * one Basis snapshot of text, format, wrap, margin and indent. A query whose snapshot differs
 * empties the vector. Font, style, contents-rect and screen changes also empty it, because they
 * alter the heights without touching the snapshot.
 */
#include "ui/widgets/wrap_label.h"

#include <QEvent>

#include <algorithm>

namespace {

// Layouts ask at a few widths only; a label that is resized by hand past
// this many keeps just the latest ones.
constexpr std::size_t kRemembered = 8;

}  // namespace

WrapLabel::WrapLabel(QWidget* parent) : WrapLabel(QString(), parent) {}

WrapLabel::WrapLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setWordWrap(true);
}

WrapLabel::Basis WrapLabel::basis() const {
    return {text(), textFormat(), wordWrap(), margin(), indent()};
}

int WrapLabel::heightForWidth(int width) const {
    Basis now = basis();
    // The snapshot is compared on every query because nothing is notified when the text or margins
    // change.
    if (!(now == cached_for_)) {
        cached_for_ = std::move(now);
        heights_.clear();
    }
    const auto hit = std::find_if(heights_.begin(), heights_.end(),
                                  [width](const auto& entry) { return entry.first == width; });
    if (hit != heights_.end()) return hit->second;
    const int height = QLabel::heightForWidth(width);
    // When the vector is full at kRemembered entries, the oldest inserted pair is dropped. Hits do
    // not move a pair, so the vector keeps the most recently computed widths, not the most
    // recently asked ones.
    if (heights_.size() == kRemembered) heights_.erase(heights_.begin());
    heights_.emplace_back(width, height);
    return height;
}

void WrapLabel::changeEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
    case QEvent::ScreenChangeInternal:
        heights_.clear();
        break;
    default:
        break;
    }
    // The cache is cleared before QLabel handles the event, so any height asked for while it
    // handles the event is measured afresh.
    QLabel::changeEvent(event);
}
