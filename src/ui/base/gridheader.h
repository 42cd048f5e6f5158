#pragma once
// The column titles of a GridView. A title "upper|lower" is drawn on two
// levels: neighbouring columns with the same upper caption share one upper
// cell ("统计结果" over "出勤", "迟到", ...); a title without "|" fills both
// levels. Grids without such titles keep one level.

#include <QHeaderView>

namespace horalog::ui {

class GridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit GridHeader(QWidget* parent = nullptr);

    // Whether any column title has two levels.
    bool isTwoLevel() const;
    // The visual range [first, last] of the shown columns that share the
    // upper caption of a column.
    void upperSpan(int logical, int* firstVisual, int* lastVisual) const;

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override;

private:
    QString caption(int logical) const;
    void paintCell(QPainter* painter, const QRect& rect, const QString& text, int logical, bool sortMark) const;
};

} // namespace horalog::ui
