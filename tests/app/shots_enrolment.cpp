// Screenshots of the employee-registration page (人员登记) with employees
// ticked, and of 考勤机上登记的人员信息 with the users a clock knows: one
// employee already on file, new ones proposed (aqua), one with a card.
#include "app/mainwindow.h"
#include "data/departmenttables.h"
#include "data/enrolmenttables.h"
#include "screenshots.h"
#include "texts/language.h"
#include "ui/base/factory.h"
#include "ui/devices/deviceselection.h"
#include "ui/devices/enrolmentpage.h"
#include "ui/devices/enrolmentreview.h"
#include "ui/personnel/persontreeview.h"

#include <QDialog>
#include <QVBoxLayout>

namespace {

using namespace horalog;

// No device is ticked in the pictures: the page only shows itself.
class NoDevices : public ui::IDeviceSelection {
public:
    std::vector<devices::TMacRec*> tickedEntries() override { return {}; }
    std::vector<devices::TMacRec*> tickedOnlineEntries() override { return {}; }
    bool runDeviceWork(const QString&, const std::function<void(ui::ProgressReporter&)>&) override { return false; }
    void addResultLine(const QString&) override { }
    bool mayWrite(access::Right) const override { return true; }
};

void run(shots::Scene& s)
{
    NoDevices selection;
    QDialog host(s.main);
    host.setWindowTitle(texts::gloRs(QStringLiteral("EmployeeRegister")));
    auto* page = new ui::TEnrollPage(selection, &host);
    auto* layout = new QVBoxLayout(&host);
    layout->addWidget(page);
    page->applyRights();
    page->employeeTree()->expandAll();
    const auto& tree = page->employeeTree()->tree();
    for (int n : tree.order())
        if (tree.node(n).isEmployee()) {
            page->employeeTree()->personModel()->setChecked(n, true);
            break;
        }
    host.resize(860, 520);
    host.move(s.main->frameGeometry().center() - QPoint(host.width() / 2, host.height() / 2));
    host.show();
    shots::settle();
    shots::shootWidget("enrolment-page-" + s.lang, &host);

    // The users of clock 1: the first employee on file (when there is one)
    // and three new users, one of them with a card only.
    QString known = QStringLiteral("90000001");
    std::vector<data::TreeEmployeeRow> staff;
    std::vector<data::DepartmentRow> depts;
    try {
        staff = data::activeEmployeeRows(s.factory->connection());
        depts = data::departmentRows(s.factory->connection());
    } catch (...) {
    }
    if (!staff.empty())
        known = QString::fromStdString(staff.front().EMPCAR);
    const QStringList lines = {
        QStringLiteral("1,%1,0,0,").arg(known),
        QStringLiteral("1,00000101,0,0,%1").arg(QString::fromUtf8("周敏")),
        QStringLiteral("1,00000102,0,0,Wang Fang"),
        QStringLiteral("1,00000102,11,4096,"),
        QStringLiteral("1,00000103,11,5120,"),
    };
    ui::TFMacEnrollInfo review(s.main);
    review.load(lines, staff, depts);
    review.move(s.main->frameGeometry().center() - QPoint(review.width() / 2, review.height() / 2));
    review.show();
    shots::settle();
    shots::shootWidget("enrolment-review-" + s.lang, &review);
    review.close();
    host.close();
}

const int registered = shots::registerScene("enrolment", &run);

} // namespace
