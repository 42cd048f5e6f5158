// The template editor offscreen over the daily report of a seeded month, on
// both databases: what the operator changes is what the saved template holds,
// and the saved template prints.
#include "reportfixture.h"
#include "uitestdb.h"

#include "data/period.h"
#include "reports/reportrender.h"
#include "reports/reporttemplate.h"
#include "ui/base/factory.h"
#include "ui/base/messages.h"
#include "ui/reports/templatedesigner.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace horalog;

// Qt Test class whose editAndSave runs once for each backend data row; init and cleanup collect
// every user message into messages so it can be checked after saving.
class TestTemplateDesigner : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Each message text is appended to messages; the save step then expects exactly one,
        // naming the template path.
        ui::setMessageInterceptor([this](ui::MessageKind, const QString& t) {
            messages << t;
            return true;
        });
    }
    void cleanup()
    {
        // Clearing the interceptor and the list keeps one data row's messages out of the next.
        ui::setMessageInterceptor({});
        messages.clear();
    }
    void editAndSave_data() { test::addBackendRows(); }
    void editAndSave()
    {
        HORALOG_OPEN_TEST_DB(t, QStringLiteral("designer"));
        reports::test::seedMonth(t->db(), 3);
        const data::Period period = data::Period::ensure(t->db(), "202401");
        // The session name differs per backend so the two data rows do not share one; its
        // appFolder is where the template file lives.
        auto session = t->openSession(
            QStringLiteral("designer_") + (t->isPg() ? QStringLiteral("pg") : QStringLiteral("sqlite")),
            QString(240, QLatin1Char('1')), period);
        reports::ReportRequest r;
        r.kind = reports::ReportKind::Daily;
        r.period = period;
        r.from = QDate(2024, 1, 1);
        r.to = QDate(2024, 1, 31);
        std::unique_ptr<QDialog> d(ui::createTemplateDesigner(nullptr, r));
        QVERIFY(d);
        d->show();
        const QString path = reports::templatePath(session->appFolder(), reports::ReportKind::Daily);
        // Opening the designer is enough to create the Daily template file at templatePath.
        QVERIFY(QFile::exists(path)); // written from the delivered one on first use

        auto* title = d->findChild<QLineEdit*>(QStringLiteral("edtTitle"));
        auto* grid = d->findChild<QTableWidget*>(QStringLiteral("gridColumns"));
        auto* group = d->findChild<QCheckBox*>(QStringLiteral("ckGroup"));
        QVERIFY(title && grid && group);
        title->setText(QStringLiteral("本厂日报 [BeginDate] <b>"));
        group->setChecked(false);
        // Hide the name column, move the date to the top.
        int name = -1, date = -1;
        for (int i = 0; i < grid->rowCount(); ++i) {
            if (grid->item(i, 1)->text() == QLatin1String("EMPNAM"))
                name = i;
            if (grid->item(i, 1)->text() == QLatin1String("DAYDAT"))
                date = i;
        }
        QVERIFY(name >= 0 && date > 0);
        // Column 0 is the visibility check box; unchecking it must drop EMPNAM from the saved
        // columns.
        grid->item(name, 0)->setCheckState(Qt::Unchecked);
        grid->selectRow(date);
        // With the row selected, one Up click per row above it moves DAYDAT to row 0; a date found
        // at row 4 takes four clicks.
        for (int i = date; i > 0; --i)
            d->findChild<QPushButton*>(QStringLiteral("btnUp"))->click();
        QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("DAYDAT"));
        d->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
        // Exactly one message, the save confirmation, which must name the file path.
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.front().contains(path));

        reports::ReportTemplate saved;
        QString error;
        QVERIFY2(reports::loadTemplateFile(path, saved, &error), qPrintable(error));
        // The title comes back unchanged, bracketed placeholder and markup text included.
        QCOMPARE(saved.title, QStringLiteral("本厂日报 [BeginDate] <b>"));
        // An unchecked ckGroup saves an empty groupBy.
        QVERIFY(saved.groupBy.isEmpty());
        QVERIFY(!saved.columns.empty());
        QCOMPARE(saved.columns.front().field, QStringLiteral("DAYDAT"));
        for (const auto& c : saved.columns)
            QVERIFY(c.field != QLatin1String("EMPNAM"));
        // The report prints through the saved template from now on.
        QCOMPARE(reports::loadReportTemplate(session->appFolder(), reports::ReportKind::Daily).tpl, saved);

        // Back to the delivered template, and saved.
        d->findChild<QPushButton*>(QStringLiteral("btnRestore"))->click();
        // Restore resets the editor widgets to the delivered template, as the title shows.
        QCOMPARE(title->text(), reports::deliveredTemplate(reports::ReportKind::Daily).title);
        d->findChild<QPushButton*>(QStringLiteral("btnSave"))->click();
        QVERIFY(reports::loadTemplateFile(path, saved, &error));
        const reports::ReportTable table = reports::loadReportTable(t->db(), r);
        // Rendering the seeded month's table through both templates checks that the restored and
        // saved template prints exactly like the delivered one.
        QCOMPARE(reports::reportHtml(table, saved),
            reports::reportHtml(table, reports::deliveredTemplate(reports::ReportKind::Daily)));
    }

private:
    QStringList messages;
};

QTEST_MAIN(TestTemplateDesigner)
#include "test_templatedesigner.moc"
