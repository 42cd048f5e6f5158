// The import window offscreen, on SQLite and PostgreSQL: the committed
// fixture opened and mapped by its captions, the mandatory fields kept
// checked, a column chosen by hand, the import behind the progress window
// with its end message, a file that cannot be read, and the empty template
// read back by openpyxl with the captions as its only row.
#include "data/period.h"
#include "settings/appconfig.h"
#include "ui/base/factory.h"
#include "ui/base/gridexport.h"
#include "ui/base/messages.h"
#include "ui/personnel/importwindow.h"
#include "uitestdb.h"
#include "xlsxreader.h"

#include <QDir>
#include <QJsonArray>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

using namespace horalog;
using namespace horalog::ui;

namespace {

QString fixture(const char* name)
{
    return QString::fromLocal8Bit(qgetenv("HORALOG_SOURCE_DIR")) + QStringLiteral("/tests/personnel/fixtures/")
        + QLatin1String(name);
}

QTreeWidgetItem* fieldItem(TFormOpenExcel& w, const char* field)
{
    for (int i = 0; i < w.fieldList()->topLevelItemCount(); ++i)
        if (w.fieldList()->topLevelItem(i)->toolTip(0) == QLatin1String(field))
            return w.fieldList()->topLevelItem(i);
    return nullptr;
}

} // namespace

class TestImportWindow : public QObject {
    Q_OBJECT
    QStringList m_messages;
    std::unique_ptr<test::UiTestDb> m_t;
    std::unique_ptr<TFactoryEx> m_factory;

    bool open(const QString& backend)
    {
        m_factory.reset();
        m_t = test::UiTestDb::open(backend, QStringLiteral("importwin"));
        if (!m_t)
            return false;
        m_factory = m_t->openSession(
            QStringLiteral("importhome"), access::allRights(), *data::Period::calendarMonth("202603"));
        if (!m_factory)
            return false;
        m_factory->setBatchConnectionOpener([this] { return m_t->reopen(); });
        return true;
    }
    int64_t employees()
    {
        auto st = m_t->db().query("SELECT COUNT(*) FROM EMPLOYEE");
        st->next();
        return st->toInt(0);
    }

private slots:
    void initTestCase()
    {
        setMessageInterceptor([this](MessageKind, const QString& text) {
            m_messages << text;
            return true;
        });
    }
    void cleanupTestCase()
    {
        setMessageInterceptor({});
        setSaveFileChooser({});
        setFileOpener({});
        m_factory.reset();
        m_t.reset();
    }
    void init() { m_messages.clear(); }

    void mapAndImport_data() { test::addBackendRows(); }
    void mapAndImport()
    {
        QFETCH(QString, backend);
        if (!open(backend))
            QSKIP("no database of this kind here");
        TFormOpenExcel w;
        w.show();

        // Nothing opened yet: nothing to import.
        QVERIFY(!w.importRows().ok);
        QCOMPARE(m_messages.takeLast(), QStringLiteral("没有可导入的人事资料!"));

        QVERIFY(w.openFile(fixture("employees.xlsx")));
        QCOMPARE(w.sheetView()->model()->rowCount(), 14);
        QCOMPARE(w.sheetView()->model()->columnCount(), 9);
        QCOMPARE(w.fieldList()->topLevelItemCount(), 17);
        QTreeWidgetItem* dep = fieldItem(w, "EMPDEP");
        QVERIFY(dep);
        QCOMPARE(dep->text(1), QStringLiteral("部门"));
        QCOMPARE(fieldItem(w, "EMPIDC")->checkState(0), Qt::Unchecked);
        QCOMPARE(fieldItem(w, "EMPMOB")->checkState(0), Qt::Checked);

        // A mandatory field stays checked, with the message.
        dep->setCheckState(0, Qt::Unchecked);
        QCOMPARE(dep->checkState(0), Qt::Checked);
        QCOMPARE(m_messages.takeLast(), QStringLiteral("部门为必须导入项"));

        // The remark left out by hand; the mobile column chosen again.
        QVERIFY(w.setFieldColumn(QStringLiteral("EMPREM"), QString()));
        QVERIFY(!w.setFieldColumn(QStringLiteral("EMPMOB"), QStringLiteral("no such column")));
        QCOMPARE(w.fieldMap().size(), 8);

        const personnel::ImportResult r = w.importRows();
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.stored, 8);
        QCOMPARE(m_messages.takeLast(), QStringLiteral("本次成功导入8人事记录, 跳过6行,原因见操作日志"));
        QCOMPARE(employees(), int64_t(8));
        auto st = m_t->db().query("SELECT EMPREM FROM EMPLOYEE WHERE EMPLID='A005'");
        QVERIFY(st->next());
        QVERIFY(st->isNull(0));

        // A file that cannot be read leaves nothing to import.
        const QString broken = test::testFolder() + "/broken.xlsx";
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("PK\x03\x04 broken");
        f.close();
        QVERIFY(!w.openFile(broken));
        QVERIFY(m_messages.takeLast().startsWith(QStringLiteral("请先打开此EXCEL文件")));
        QVERIFY(!w.importRows().ok);
        QCOMPARE(employees(), int64_t(8));
    }

    void templateMapsItself()
    {
        if (!open(QStringLiteral("sqlite")))
            QSKIP("no database here");
        const QString file = test::testFolder() + "/template.xlsx";
        QFile::remove(file);
        setSaveFileChooser([file](QWidget*, const QString&) { return file; });
        setFileOpener([](const QString&) { return true; });
        TFormOpenExcel w;
        QVERIFY(w.exportTemplate());
        const QJsonObject sheet = test::xlsxSheet(test::readXlsx(file), 0);
        const QJsonArray rows = sheet[QStringLiteral("rows")].toArray();
        QCOMPARE(rows.size(), 1);
        QStringList titles;
        for (const QJsonValue& c : rows.at(0).toArray())
            titles << c.toObject()[QStringLiteral("v")].toString();
        QCOMPARE(titles.first(), QStringLiteral("工号"));
        QCOMPARE(titles.size(), 15);
        // Read back through the import's own reader, it maps every mandatory field.
        QVERIFY(w.openFile(file));
        QCOMPARE(personnel::checkMap(personnel::importFields(m_t->db()), w.fieldMap(), w.sheet().columns), QString());
    }
};

QTEST_MAIN(TestImportWindow)
#include "test_importwindow.moc"
