#pragma once

#include <QScrollArea>

// The scroll area that holds a page's content and fills the page. Its size
// hint does not measure the content: QScrollArea lays out the whole content
// once just to hint a size (capped at 36 × 24 lines anyway) that a page
// filling the window never uses – on the setup page, the first shown, that
// was a seventh of the start.
class PageScroll : public QScrollArea {
    Q_OBJECT
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override;
};
