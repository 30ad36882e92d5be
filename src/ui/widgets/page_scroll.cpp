/*
 * Sizes the scroll area's hint from the font, not from its content.
 */
#include "page_scroll.h"

QSize PageScroll::sizeHint() const {
    const int line = fontMetrics().height();
    return {36 * line, 24 * line};
}
