#pragma once
// TFormDayCard ("汇总导出"): the day-card conversion and the month punch card
// over a date range. The raw-data window runs either action through it.
//
// "天卡转换" rebuilds the day punches of the range (the change right of the
// raw-data rights group); "导出" builds the month punch card in ONEDAY, shows
// it in the grid and exports it as "月卡报表" (the export right). Both run on
// a worker thread behind the progress window with their own connection.

#include "ui/base/basewindows.h"

#include <QDate>

class QDateEdit;
class QPushButton;

namespace horalog::ui {

class GridView;
class ListModel;

class TFormDayCard : public TSenBasic {
    Q_OBJECT
public:
    explicit TFormDayCard(QWidget* parent = nullptr);

    // The actions as the raw-data window runs them over its date range:
    // progress, messages and (for the card) the export included. Answer
    // true when the work was done.
    static bool runMonthCard(QWidget* parent, const QDate& from, const QDate& to);
    static bool runDayCardConversion(QWidget* parent, const QDate& from, const QDate& to);

    void setRange(const QDate& from, const QDate& to);
    // The two buttons' handlers. The month card answers true when the card
    // was built (whether or not the operator then saved the export).
    bool monthCardClick(bool exportCard = true);
    bool dayCardConversionClick();
    // Shows the card rows now in ONEDAY (statement 154).
    void openCard();

    QDateEdit* fromEdit() const { return m_from; }
    QDateEdit* toEdit() const { return m_to; }
    QPushButton* conversionButton() const { return m_convert; }
    QPushButton* exportButton() const { return m_export; }
    GridView* grid() const { return m_grid; }
    // The card's subtitle: "日期:从2024-05-01至2024-05-31".
    QString subtitle() const;

private:
    QDateEdit* m_from;
    QDateEdit* m_to;
    QPushButton* m_convert;
    QPushButton* m_export;
    GridView* m_grid;
    ListModel* m_model;
};

} // namespace horalog::ui
