// Screenshots of the employee import (Excel导入) with a sheet opened: the
// field map with its automatic choices and one column chosen by hand, and
// the sheet's contents beside it.
#include "app/mainwindow.h"
#include "screenshots.h"
#include "ui/base/factory.h"
#include "ui/personnel/importwindow.h"

#include <QFile>
#include <QTreeWidget>

#include <cstdlib>

namespace {

using namespace horalog;

void run(shots::Scene& s)
{
    // The committed fixture when the source tree is known, else the same
    // kind of sheet written here.
    const char* src = std::getenv("HORALOG_SOURCE_DIR");
    QString file = QString::fromUtf8(src ? src : "") + QStringLiteral("/tests/personnel/fixtures/employees.xlsx");
    if (!src || !QFile::exists(file)) {
        file = s.home + QStringLiteral("import-demo.csv");
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write(QStringLiteral("工号,登记号码,姓名,部门,入职日期,性别,ID卡号,手机,备注\n"
                                   "A001,42,张三,生产部,2008-03-05,男,4096,13800138000,\n"
                                   "A002,0042,李四,生产部,,,,,\n"
                                   "A005,58,王五,生产部,2008/3/5,女,,,住厂\n"
                                   "A006,59,赵六,品质部,5.3.2008,男,,,\n"
                                   "A010,62,吴十,Office,,,,,\n")
                        .toUtf8());
    }
    auto* w = new ui::TFormOpenExcel(s.main);
    w->show();
    w->openFile(file);
    w->setFieldColumn(QStringLiteral("EMPREM"), QString());
    w->fieldList()->setCurrentItem(w->fieldList()->topLevelItem(4));
    shots::settle();
    shots::shootWidget(QStringLiteral("import-") + s.lang, w);
    w->close();
    delete w;
}

const int registered = shots::registerScene("import", &run);

} // namespace
