/*
 * Builds the rest-day window: fourteen check boxes, two per weekday (morning and afternoon), a
 * label showing the code they give, and a grid of the login period's employees. The boxes convert
 * to and from a rest code through registrations::restCodeFromBoxes and restBoxesFromCode. Moving
 * in the grid loads the row's EMPRES into the boxes. Saving assigns the boxes' code to every
 * employee in lvSelected, and deleting clears the codes of the ticked rows, keyed by the hidden
 * EMPNTD column.
 */
#include "ui/registrations/restdaywindow.h"

#include "texts/language.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "ui/base/messages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace horalog::ui {

namespace {

QString txt(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

} // namespace

TFormGX::TFormGX(QWidget* parent)
    : RegistrationWindow(QStringLiteral("FormGX"), 14, parent)
{
    setWindowTitle(txt("WeekendEnrol"));
    QWidget* panel = entryLayout()->parentWidget();
    auto* row = new QHBoxLayout;
    auto* boxes = new QGridLayout;
    for (int d = 0; d < 7; ++d) {
        auto* l = new QLabel(texts::weekdayName(d + 1), panel);
        l->setObjectName(QStringLiteral("lblWeek%1").arg(d + 1));
        l->setAlignment(Qt::AlignCenter);
        boxes->addWidget(l, 0, d);
        for (int half = 0; half < 2; ++half) {
            // Box numbers run 1 to 14 weekday by weekday. For example, d = 2 and half = 1 give n =
            // 2*2+1+1 = 6, stored at m_boxes[5], so box(6) finds it.
            const int n = 2 * d + half + 1;
            auto* b = new QCheckBox(txt(half ? "Afternoon" : "Morning"), panel);
            b->setObjectName(QStringLiteral("CheckBox%1").arg(n));
            boxes->addWidget(b, 1 + half, d);
            m_boxes[static_cast<size_t>(n - 1)] = b;
            // Each toggle rewrites the label from all boxes; m_code is read only when a box
            // toggles, which first happens in showCode after the label exists.
            connect(b, &QCheckBox::toggled, this,
                [this] { m_code->setText(txt("RestType") + QStringLiteral(": ") + code()); });
        }
    }
    row->addLayout(boxes);
    row->addSpacing(16);
    m_code = new QLabel(panel);
    m_code->setObjectName(QStringLiteral("lblRestCode"));
    m_code->setMinimumWidth(140);
    row->addWidget(m_code);
    row->addStretch(1);
    entryLayout()->addLayout(row);

    // EMPNTD is hidden and excluded from search; it carries the keys that deleteMarked reads from
    // the ticked rows.
    setColumns(
        {
            ListColumn::mark(QStringLiteral("EMPSTA")),
            ListColumn(QStringLiteral("EMPLID"), txt("EmplID"), 80),
            ListColumn(QStringLiteral("EMPCAR"), txt("EMPCAR"), 80),
            ListColumn(QStringLiteral("EMPNAM"), txt("EMPNAM"), 90),
            ListColumn(QStringLiteral("DEPNAM"), txt("DEPNAM"), 110).lookup(departmentLookup()),
            ListColumn(QStringLiteral("EMPRES"), txt("RestType"), 90),
            ListColumn(QStringLiteral("EMPNTD"), QStringLiteral("EMPNTD"), 0).hidden().searchAs(SearchKind::None),
        },
        txt("RestListTitle"));
    finishWindow();
    // Sets the boxes and the label once before any row is shown.
    showCode({});
    openList();
}

QString TFormGX::code() const
{
    // The boxes are read in order 1 to 14 into RestBoxes, and registrations turns them into the
    // code.
    registrations::RestBoxes b{};
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = m_boxes[i]->isChecked();
    return registrations::restCodeFromBoxes(b);
}

void TFormGX::showCode(const QString& c)
{
    // Setting the boxes fires their toggled handlers; the final setText keeps the label right even
    // when no box changed state.
    const auto b = registrations::restBoxesFromCode(c);
    for (size_t i = 0; i < b.size(); ++i)
        m_boxes[i]->setChecked(b[i]);
    m_code->setText(txt("RestType") + QStringLiteral(": ") + code());
}

std::unique_ptr<data::Statement> TFormGX::openStatement()
{
    const data::Period& p = loginContext().Period;
    // The statement takes the period's end bound, its begin and its end bound again as its three
    // parameters, together with the window's filter.
    return statements().open(data::Stmt::RestDayEmployees, {p.endBound(), p.begin, p.endBound()}, filter());
}

void TFormGX::showCurrentRow(int row)
{
    // Rows outside the list are ignored.
    if (row >= 0 && row < list()->rowCount())
        showCode(list()->value(row, QStringLiteral("EMPRES")).toString());
}

bool TFormGX::saveEntry()
{
    const QStringList who = selectedEmployees();
    // With no employees in lvSelected nothing is saved and the window stays in edit mode.
    if (who.isEmpty()) {
        ShowInfo(txt("SelectPersonAwoke"), this);
        return false;
    }
    return guarded([&] {
        const auto r = registrations::AssignRestCode(connection(), loginContext().Period, who, code());
        // A refused assignment shows its error text and returns false, which keeps edit mode.
        if (!r)
            ShowInfo(r.error, this);
        return r.ok;
    });
}

bool TFormGX::deleteMarked()
{
    const auto keys = markedKeys(QStringLiteral("EMPNTD"));
    // Nothing ticked returns false, so the list is not reopened.
    if (keys.empty())
        return false;
    return guarded([&] { return registrations::ClearRestCodes(connection(), keys).ok; });
}

} // namespace horalog::ui
