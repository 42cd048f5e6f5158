// The grid print: the preview of a 1,000-row list rendered to PDF and read
// back with pdfinfo and pdftotext (programs we did not write): the expected
// number of pages, the title and the two-level column titles on every page,
// the page numbers, the extra lines on the first page only, the footer sums
// after the last row; and "保存为PDF" through the same rendering.
#include "texts/language.h"
#include "ui/base/gridexport.h"
#include "ui/base/gridprinter.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "uitestdb.h"

#include <QAction>
#include <QDir>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QtTest>

using namespace horalog;
using namespace horalog::ui;

namespace {

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString& file)
{
    const QString info = run("/usr/bin/pdfinfo", {file});
    for (const QString& line : info.split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// The text of one page. The CJK fonts give some characters the code of the
// radical with the same glyph (日 as U+2F47, 页 as U+2EDA); the extracted text
// is brought back to the ideographs before it is compared.
QString pageText(const QString& file, int page)
{
    QString t
        = run("/usr/bin/pdftotext", {"-layout", "-f", QString::number(page), "-l", QString::number(page), file, "-"})
              .normalized(QString::NormalizationForm_KC);
    t.replace(QChar(0x2EDA), QChar(0x9875));
    return t;
}

void fill(GridView& grid, int rows)
{
    ListModel* m
        = grid.setColumns({ListColumn("DAYEMP", "员工资料|工号", 70), ListColumn("EMPNAM", "员工资料|姓名", 80),
            ListColumn("DAYDAT", "工作时间|日期", 90), ListColumn("DAYWOR", "统计结果|出勤", 70).format("0.00").sum(),
            ListColumn("DAYLTI", "统计结果|迟到次数", 70).sum(), ListColumn("DAYLEK", "漏卡次数", 70)});
    QVector<QStringList> data;
    for (int i = 1; i <= rows; ++i)
        data << QStringList{QStringLiteral("E%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("员工%1").arg(i),
            "2024-01-02", "0.5", "1", "0"};
    m->setChunkSize(100); // printing reads the rest
    m->open(
        std::make_unique<MemorySource>(QStringList{"DAYEMP", "EMPNAM", "DAYDAT", "DAYWOR", "DAYLTI", "DAYLEK"}, data));
}

} // namespace

class TestPrint : public QObject {
    Q_OBJECT
private slots:
    void init() { texts::setResources(nullptr); }
    void cleanup()
    {
        setPrintPreviewHook({});
        setSaveFileChooser({});
    }

    void previewOfAThousandRowsToPdf()
    {
        GridView grid;
        fill(grid, 1000);
        const QString dir = test::testFolder() + "/print";
        QDir().mkpath(dir);
        const QString file = dir + "/preview.pdf";
        const QString saved = dir + "/saved";
        QFile::remove(file);
        QFile::remove(saved + ".pdf");

        int previewPages = 0;
        GridPrinter::Layout layout;
        QString proposedPdf;
        setSaveFileChooser([&](QWidget*, const QString& proposed) {
            proposedPdf = proposed;
            return saved;
        });
        setPrintPreviewHook([&](QPrintPreviewDialog& dialog) {
            auto* preview = dialog.findChild<QPrintPreviewWidget*>();
            QVERIFY(preview);
            preview->updatePreview();
            previewPages = preview->pageCount();
            GridPrinter gp(&grid);
            gp.title = "考勤日报表";
            gp.extraLines = {"说明:只在第一页"};
            gp.subtitle = "日期:从2024-01-01至2024-01-31";
            layout = gp.layout(dialog.printer());
            // The preview's pages, printed into a PDF file.
            dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog.printer()->setOutputFileName(file);
            preview->print();
            // "保存为PDF" takes the same way.
            auto* pdf = dialog.findChild<QAction*>("SaveAsPdf");
            QVERIFY(pdf);
            pdf->trigger();
        });
        printGrid(&grid, "考勤日报表", "日期:从2024-01-01至2024-01-31", {"说明:只在第一页"});

        QVERIFY(proposedPdf.endsWith("/考勤日报表.pdf"));
        QVERIFY(layout.pages > 2);
        QCOMPARE(layout.rows, 1000);
        // Rows of the first page, then full pages, then the sums line.
        QCOMPARE(layout.pages, 1 + (1000 + 1 - layout.firstPageRows + layout.pageRows - 1) / layout.pageRows);
        QVERIFY(layout.firstPageRows < layout.pageRows);
        QCOMPARE(previewPages, layout.pages);
        QCOMPARE(pdfPages(file), layout.pages);
        QCOMPARE(pdfPages(saved + ".pdf"), layout.pages);

        for (int page = 1; page <= layout.pages; ++page) {
            const QString text = pageText(file, page);
            QVERIFY2(text.contains("考勤日报表"), qPrintable(QString::number(page)));
            QVERIFY(text.contains("日期:从2024-01-01至2024-01-31"));
            QVERIFY(text.contains("统计结果"));
            QVERIFY(text.contains("员工资料"));
            QVERIFY(text.contains("迟到次数"));
            QVERIFY(text.contains("漏卡次数"));
            QVERIFY(text.contains(QStringLiteral("第 %1 页 / 共 %2 页").arg(page).arg(layout.pages)));
            QCOMPARE(text.contains("说明:只在第一页"), page == 1);
            QCOMPARE(text.contains("合计"), page == layout.pages);
        }
        QVERIFY(pageText(file, 1).contains("E0001"));
        const QString last = pageText(file, layout.pages);
        QVERIFY(last.contains("E1000"));
        QVERIFY(last.contains("500.00"));
        QVERIFY(last.contains("1000"));
        QVERIFY(pageText(saved + ".pdf", layout.pages).contains("500.00"));
    }

    void wideListsPrintLandscape()
    {
        GridView grid;
        QVector<ListColumn> columns;
        for (int i = 1; i <= 18; ++i)
            columns << ListColumn(QStringLiteral("MULT%1").arg(i, 2, 10, QLatin1Char('0')), QString::number(i), 60);
        grid.setColumns(columns);
        QPrinter printer(QPrinter::HighResolution);
        GridPrinter gp(&grid);
        gp.preparePrinter(&printer);
        QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
        GridView narrow;
        fill(narrow, 3);
        gp = GridPrinter(&narrow);
        gp.preparePrinter(&printer);
        QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Portrait);
        // An empty list still prints its titles on one page.
        GridView empty;
        fill(empty, 0);
        const QString file = test::testFolder() + "/empty.pdf";
        QVERIFY(saveGridAsPdf(&empty, "班次一览表", {}, {}, file));
        QCOMPARE(pdfPages(file), 1);
        QVERIFY(pageText(file, 1).contains("班次一览表"));
    }
};

QTEST_MAIN(TestPrint)
#include "test_print.moc"
