/*
 * Draws a grid's horizontal header on two levels whenever any column title holds "|", splitting
 * each title with splitCaption into an upper and a lower caption. sizeHint doubles the height for
 * such headers. paintSection then draws the lower caption in the bottom half and, through
 * upperSpan, one upper cell stretched over the visual run of shown neighbours that share the upper
 * caption. paintCell builds the style option for each cell, so both halves get the style's header
 * look and the model's title colour, while only the lower half carries the sort mark.
 */
#include "ui/base/gridheader.h"

#include "ui/base/listcolumn.h"

#include <QBrush>
#include <QPainter>
#include <QStyleOptionHeader>

namespace horalog::ui {

GridHeader::GridHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    // Movable sections make visual and logical indexes differ, which is why upperSpan walks visual
    // positions and maps each back with logicalIndex.
    setSectionsMovable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
}

QString GridHeader::caption(int logical) const
{
    // Without a model every caption is empty, so the header counts as one level.
    return model() ? model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

bool GridHeader::isTwoLevel() const
{
    if (!model())
        return false;
    // count() includes hidden sections, so a hidden column whose title holds "|" still makes the
    // whole header two-level.
    for (int c = 0; c < count(); ++c)
        if (caption(c).contains(QLatin1Char('|')))
            return true;
    return false;
}

QSize GridHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    // The height is two text lines plus 10 pixels of margin; a font 16 pixels high gives 42.
    if (isTwoLevel())
        s.setHeight(2 * fontMetrics().height() + 10);
    return s;
}

void GridHeader::upperSpan(int logical, int* firstVisual, int* lastVisual) const
{
    QString upper, lower;
    splitCaption(caption(logical), &upper, &lower);
    const int v = visualIndex(logical);
    *firstVisual = *lastVisual = v;
    // A column without an upper caption spans only its own visual position.
    if (upper.isEmpty())
        return;
    auto sameUpper = [&](int visual) {
        const int l = logicalIndex(visual);
        // logicalIndex answers -1 outside the header's range, and such a position ends the span
        // just as a different caption would.
        if (l < 0 || isSectionHidden(l))
            return false;
        QString u, w;
        splitCaption(caption(l), &u, &w);
        return u == upper;
    };
    // Hidden columns between two shown ones do not break the span.
    for (int i = v - 1; i >= 0; --i) {
        const int l = logicalIndex(i);
        if (isSectionHidden(l))
            continue;
        if (!sameUpper(i))
            break;
        *firstVisual = i;
    }
    for (int i = v + 1; i < count(); ++i) {
        const int l = logicalIndex(i);
        if (isSectionHidden(l))
            continue;
        if (!sameUpper(i))
            break;
        *lastVisual = i;
    }
}

void GridHeader::paintCell(QPainter* painter, const QRect& rect, const QString& text, int logical, bool sortMark) const
{
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    opt.section = logical;
    opt.text = text;
    opt.textAlignment = Qt::AlignCenter;
    opt.state |= QStyle::State_Raised;
    if (isEnabled())
        opt.state |= QStyle::State_Enabled;
    // A title drawn in its own colour (the model's foreground of the title).
    if (model())
        if (const QVariant fg = model()->headerData(logical, Qt::Horizontal, Qt::ForegroundRole);
            fg.canConvert<QBrush>())
            opt.palette.setBrush(QPalette::ButtonText, fg.value<QBrush>());
    opt.position = QStyleOptionHeader::Middle;
    opt.sortIndicator = QStyleOptionHeader::None;
    // The sort mark is drawn only when the caller asks for it, so the shared upper cell never
    // shows it.
    if (sortMark && isSortIndicatorShown() && sortIndicatorSection() == logical)
        opt.sortIndicator
            = sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown : QStyleOptionHeader::SortUp;
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
}

void GridHeader::paintSection(QPainter* painter, const QRect& rect, int logical) const
{
    if (!rect.isValid())
        return;
    // Headers without any "|" title use the stock painting unchanged.
    if (!isTwoLevel()) {
        QHeaderView::paintSection(painter, rect, logical);
        return;
    }
    QString upper, lower;
    splitCaption(caption(logical), &upper, &lower);
    // A title without "|" fills both levels with its lower caption over the full height.
    if (upper.isEmpty()) {
        paintCell(painter, rect, lower, logical, true);
        return;
    }
    const int half = rect.height() / 2;
    // The lower cell takes the remainder, so a section 41 pixels high gives 20 above and 21 below.
    paintCell(painter, QRect(rect.left(), rect.top() + half, rect.width(), rect.height() - half), lower, logical, true);
    int first = 0, last = 0;
    upperSpan(logical, &first, &last);
    // The edges come from viewport positions of the span's first and last sections, so the upper
    // cell can reach far beyond rect and covers any hidden columns inside the run.
    const int left = sectionViewportPosition(logicalIndex(first));
    const int right = sectionViewportPosition(logicalIndex(last)) + sectionSize(logicalIndex(last));
    // Every column of the span draws the same shared cell.
    paintCell(painter, QRect(left, rect.top(), right - left, half), upper, logical, false);
}

} // namespace horalog::ui
