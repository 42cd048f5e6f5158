// The column chooser: every column listed with its tick, moved to the top,
// up, down and to the bottom, ticked and unticked, the grid's settings; saved
// to the grid and through the layout store, or left alone on cancel.
#include "settings/inifile.h"
#include "texts/language.h"
#include "ui/base/columnchooser.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "uitestdb.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QListWidget>
#include <QSpinBox>
#include <QtTest>

using namespace horalog;
using namespace horalog::ui;

namespace {

// Drives the chooser dialog over a grid and checks what it lists and what it writes back.
// entries() renders each list row as a tick sign plus its text, and shownFields() reads the grid's
// visible field names in view order. columns() gives each test the same five columns, one hidden
// and two with two-level titles. The dialog reads the grid when it is built, so columns must be
// set first. apply() writes the list back and reject() leaves the grid as it was. SaveLayout and
// LoadLayout then carry the result to a second grid with matching object names.
QStringList entries(const TFrmColSelect& w)
{
    QStringList out;
    for (int i = 0; i < w.columnList()->count(); ++i) {
        const QListWidgetItem* item = w.columnList()->item(i);
        // "+" marks a ticked entry and "-" an unticked one, so a whole list compares as one
        // QStringList; a ticked 工号 entry reads "+工号[LEAEMP]".
        out << (item->checkState() == Qt::Checked ? "+" : "-") + item->text();
    }
    return out;
}

QStringList shownFields(const GridView& grid)
{
    QStringList out;
    // visibleColumns() yields logical indexes in view order, and fieldName() maps each one, so the
    // result follows any moves made in the chooser.
    for (int logical : grid.visibleColumns())
        out << grid.fieldName(logical);
    return out;
}

void columns(GridView& grid)
{
    // The mark column LEASTA comes first, and EMPNAM is hidden so the chooser lists it unticked;
    // "A|B" titles appear in the list as "A B".
    grid.setColumns({ListColumn::mark("LEASTA"), ListColumn("LEAEMP", "工号"), ListColumn("EMPNAM", "姓名").hidden(),
        ListColumn("LEABEG", "时间|开始"), ListColumn("LEAEND", "时间|结束")});
}

} // namespace

class TestColumnChooser : public QObject {
    Q_OBJECT
private slots:
    // Each test runs with no language resources, so the titles compared are the declared ones.
    void init() { texts::setResources(nullptr); }

    void listsMovesAndSaves()
    {
        GridView grid;
        columns(grid);
        TFrmColSelect w(&grid);
        QCOMPARE(entries(w),
            (QStringList{"+选[LEASTA]", "+工号[LEAEMP]", "-姓名[EMPNAM]", "+时间 开始[LEABEG]", "+时间 结束[LEAEND]"}));
        QCOMPARE(w.columnList()->currentRow(), 0);
        // Five columns give a maximum of 4, since the frozen count stops one short of the column
        // count.
        QCOMPARE(w.frozenBox()->maximum(), 4);
        QVERIFY(w.footerBox()->isChecked());
        QVERIFY(w.sortMarksBox()->isChecked());

        // Nothing moves past either end; a moved entry keeps its tick.
        w.moveCurrent(1);
        // The argument 1 moves up, so on row 0 the current row stays 0.
        QCOMPARE(w.columnList()->currentRow(), 0);
        w.columnList()->setCurrentRow(2);
        // The argument 0 sends the current entry to the top: the unticked 姓名 at row 2 becomes row
        // 0 and keeps its tick state.
        w.moveCurrent(0);
        QCOMPARE(entries(w).first(), QStringLiteral("-姓名[EMPNAM]"));
        QCOMPARE(w.columnList()->currentRow(), 0);
        // The argument 2 moves down one row, from 0 to 1.
        w.moveCurrent(2);
        QCOMPARE(w.columnList()->currentRow(), 1);
        w.columnList()->setCurrentRow(0); // 选
        // The argument 3 sends 选 from row 0 to the bottom, row 4; the following down (2) at row 4
        // leaves it there.
        w.moveCurrent(3);
        QCOMPARE(w.columnList()->currentRow(), 4);
        w.moveCurrent(2);
        QCOMPARE(w.columnList()->currentRow(), 4);
        QCOMPARE(entries(w),
            (QStringList{"-姓名[EMPNAM]", "+工号[LEAEMP]", "+时间 开始[LEABEG]", "+时间 结束[LEAEND]", "+选[LEASTA]"}));
        w.columnList()->item(0)->setCheckState(Qt::Checked);
        // Row 3 is now 时间 结束, so its field LEAEND is hidden after apply.
        w.columnList()->item(3)->setCheckState(Qt::Unchecked);
        w.frozenBox()->setValue(1);
        w.footerBox()->setChecked(false);
        w.alternateBox()->setChecked(false);
        w.sortMarksBox()->setChecked(false);
        // apply() writes order, ticks and the four settings to the grid together; before this call
        // the grid is untouched.
        w.apply();

        // The order follows the list, and LEAEND is missing because it was unticked.
        QCOMPARE(shownFields(grid), (QStringList{"EMPNAM", "LEAEMP", "LEABEG", "LEASTA"}));
        QVERIFY(grid.columnWidth(2) > 0); // shown again with a width
        // The 1 is the frozen count set above; the false values come from the three cleared boxes.
        QCOMPARE(grid.options(), (GridView::Options{false, 1, false, false}));
        // Clearing the sort-marks box also turns off the header's sort indicator.
        QVERIFY(!grid.horizontalHeader()->isSortIndicatorShown());

        // The layout store keeps the choice.
        const QString file = test::testFolder() + "/chooser.ini";
        QFile::remove(file);
        QWidget window;
        // The store files a grid under its window's object name and its own, so the second window
        // repeats the same pair.
        window.setObjectName("FormQJ");
        grid.setParent(&window);
        grid.setObjectName("DBGridEh1");
        QVERIFY(SaveLayout(file, &window));
        QWidget again;
        again.setObjectName("FormQJ");
        // The fresh grid has the same columns but its default order, so everything compared below
        // comes from the file.
        auto* other = new GridView(&again);
        other->setObjectName("DBGridEh1");
        columns(*other);
        LoadLayout(file, &again);
        QCOMPARE(shownFields(*other), shownFields(grid));
        QCOMPARE(other->options(), grid.options());
        // The grid is detached because window, declared later, is destroyed first and would
        // otherwise delete the stack-held grid as its child.
        grid.setParent(nullptr);
    }

    void cancelAndEdgeCases()
    {
        GridView grid;
        columns(grid);
        {
            TFrmColSelect w(&grid);
            w.columnList()->item(1)->setCheckState(Qt::Unchecked);
            // reject() drops the untick of 工号.
            w.reject(); // "取消"
        }
        // The grid still shows the four fields that were visible at the start.
        QCOMPARE(shownFields(grid), (QStringList{"LEASTA", "LEAEMP", "LEABEG", "LEAEND"}));
        {
            // Unticking every column hides every column.
            TFrmColSelect w(&grid);
            for (int i = 0; i < w.columnList()->count(); ++i)
                w.columnList()->item(i)->setCheckState(Qt::Unchecked);
            w.apply();
            // No minimum is kept: unticking everything leaves zero visible columns.
            QCOMPARE(grid.visibleColumnCount(), 0);
        }
        GridView bare;
        // ChooseColumns returns false for a grid whose columns were never set.
        QVERIFY(!ChooseColumns(&bare));
    }
};

QTEST_MAIN(TestColumnChooser)
#include "test_columnchooser.moc"
