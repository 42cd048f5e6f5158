// The operation-log viewer as a list of the kit: every type or one type, the
// search window narrowing the day's rows, the column chooser saving into the
// layout store, the export read back by openpyxl and the print read back by
// pdftotext. The modal windows are answered from the event loop, as an
// operator would.
#include "settings/filelog.h"
#include "texts/language.h"
#include "ui/base/columnchooser.h"
#include "ui/base/factory.h"
#include "ui/base/gridactions.h"
#include "ui/base/gridexport.h"
#include "ui/base/gridprinter.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "ui/base/searchdialog.h"
#include "ui/logs/logwindow.h"
#include "uitestdb.h"
#include "xlsxreader.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace horalog;
using namespace horalog::ui;

namespace {

const QDate kDay(2026, 11, 30);

// Runs `answer` on the next modal window of type W that opens.
template <typename W> void answerNext(std::function<void(W*)> answer)
{
    QTimer::singleShot(0, [answer] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<W*>(w); dialog && dialog->isVisible()) {
                answer(dialog);
                return;
            }
        QFAIL("no window opened");
    });
}

} // namespace

class TestLogWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_home = test::testFolder() + "/loghome/";
        QDir(m_home).removeRecursively();
        QDir().mkpath(m_home);
        settings::TFileLog log(m_home, [] { return QDateTime(kDay, QTime(8, 0)); });
        log.setUserName("admin");
        log.WriteLog("数据分析", "analysis 2024-01 done");
        log.WriteLog("在线检测", "device 1 online");
        log.WriteLog("数据分析", "analysis of 50% rows");
        log.WriteLog("人事导入", "import O'Brien");
        texts::setResources(nullptr);
    }
    void cleanup()
    {
        setSaveFileChooser({});
        setFileOpener({});
        setPrintPreviewHook({});
    }

    void typesSearchChooserExportPrint()
    {
        TFOperLog w;
        w.setAppFolder(m_home);
        w.loadDay(kDay);
        QCOMPARE(w.typeCombo()->itemText(0), QStringLiteral("全部类型"));
        QCOMPARE(w.typeCombo()->count(), 4);
        QCOMPARE(w.visibleRows(), 4); // nothing preselected: every type
        w.setPreselectedType("数据分析");
        w.loadDay(kDay);
        QCOMPARE(w.visibleRows(), 2);
        QCOMPARE(w.grid()->currentIndex().row(), 1);
        w.typeCombo()->setCurrentIndex(0);
        emit w.typeCombo()->activated(0);
        QCOMPARE(w.visibleRows(), 4);

        // "查询": the operator types into the search window.
        w.show();
        answerNext<TFormSearch>([](TFormSearch* s) {
            s->chooseColumn(2); // content
            s->textEdit()->setText("50%");
            s->search();
        });
        QVERIFY(w.actions()->search());
        QCOMPARE(w.visibleRows(), 1);
        QCOMPARE(w.grid()->model()->index(0, 2).data().toString(), QStringLiteral("analysis of 50% rows"));
        // The search holds while another type is chosen, until another day.
        w.filterType("在线检测");
        QCOMPARE(w.visibleRows(), 0);
        w.filterType(QString());
        QCOMPARE(w.visibleRows(), 1);

        // "设定列": the operator hides the operator column; the layout is kept.
        answerNext<TFrmColSelect>([](TFrmColSelect* c) {
            c->columnList()->item(3)->setCheckState(Qt::Unchecked);
            c->apply();
            c->accept();
        });
        QVERIFY(w.actions()->chooseColumns());
        QVERIFY(w.grid()->isColumnHidden(3));

        // "导出": title, the day and the type above the shown rows.
        w.loadDay(kDay);
        w.filterType("数据分析");
        const QString file = test::testFolder() + "/log.xlsx";
        QFile::remove(file);
        setSaveFileChooser(
            [&](QWidget*, const QString& proposed) { return proposed.endsWith("/操作日志.xlsx") ? file : QString(); });
        setFileOpener([](const QString&) { return true; });
        QVERIFY(w.actions()->exportToSpreadsheet());
        const QJsonObject s = test::xlsxSheet(test::readXlsx(file), 0);
        QCOMPARE(test::xlsxCell(s, 1, 1)["v"].toString(), QStringLiteral("操作日志"));
        QCOMPARE(test::xlsxCell(s, 2, 1)["v"].toString(), QStringLiteral("日期:2026-11-30  日志类型:数据分析"));
        QCOMPARE(s["max_col"].toInt(), 3);
        QCOMPARE(s["max_row"].toInt(), 5);
        QCOMPARE(test::xlsxCell(s, 4, 2)["t"].toString(), QStringLiteral("d"));
        QCOMPARE(test::xlsxCell(s, 5, 3)["v"].toString(), QStringLiteral("analysis of 50% rows"));

        // "打印": the same rows on paper.
        const QString pdf = test::testFolder() + "/log.pdf";
        setPrintPreviewHook([&](QPrintPreviewDialog& d) {
            d.printer()->setOutputFormat(QPrinter::PdfFormat);
            d.printer()->setOutputFileName(pdf);
            d.findChild<QPrintPreviewWidget*>()->print();
        });
        w.actions()->print();
        QProcess p;
        p.start("/usr/bin/pdftotext", {pdf, "-"});
        QVERIFY(p.waitForFinished());
        const QString text = QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
        QVERIFY(text.contains("analysis 2024-01 done"));
        QVERIFY(!text.contains("device 1 online"));
        w.close();
    }

private:
    QString m_home;
};

QTEST_MAIN(TestLogWindow)
#include "test_logwindow.moc"
