#pragma once

#include <QLabel>

#include <utility>
#include <vector>

// A word-wrapped label that remembers its height for the widths it was asked
// about. While a page settles, its layouts ask a wrapped label for its height
// dozens of times at a handful of widths, and QLabel lays the whole text out
// afresh for every answer: the one note on the setup page cost as much as
// painting the page's text.
class WrapLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrapLabel(QWidget* parent = nullptr);
    explicit WrapLabel(const QString& text, QWidget* parent = nullptr);
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    // What the heights depend on besides the width; setText and friends are
    // not virtual, so the label compares them when it is asked.
    struct Basis {
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        bool wrap = true;
        int margin = 0;
        int indent = -1;
        bool operator==(const Basis&) const = default;
    };
    Basis basis() const;

    mutable Basis cached_for_;
    mutable std::vector<std::pair<int, int>> heights_;
};
