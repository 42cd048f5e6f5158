/*
 * Builds the analysis window: five radio buttons whose group ids double as Selection values, an
 * editable combo listing departments or period employees, two date edits preset to the login
 * period, and log, confirm and close buttons. Confirm turns the widgets into an AnalysisRequest
 * through request(), checks it, takes a runner from makeAnalysisRunner() and runs it inside
 * TProgressForm::runJob. It then reports the outcome. A radio click clears and refills the combo
 * and resets m_listOpen, which request() checks before using the id of a picked employee.
 */
#include "ui/analysis/analysiswindow.h"

#include "data/dberror.h"
#include "data/qtdate.h"
#include "settings/filelog.h"
#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/messages.h"
#include "ui/logs/logwindow.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace horalog::ui {

namespace {

using Sel = AnalysisRequest::Selection;

} // namespace

TFormSjfx::TFormSjfx(QWidget* parent)
    : TSenBasic(QStringLiteral("FormSjfx"), 17, parent)
{
    setWindowTitle(QStringLiteral("数据分析"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 14, 14, 12);
    outer->setSpacing(12);

    auto* who = new QGroupBox(texts::gloRs(QStringLiteral("EmployeeSelection")), this);
    who->setObjectName(QStringLiteral("gbSelection"));
    auto* wl = new QGridLayout(who);
    m_group = new QButtonGroup(this);
    // The ids 0..4 given below are cast to Selection by selection() and radio(), so this order
    // must stay that of the enum: All, Department, WorkNumber, EnrolNumber, Name.
    const char* names[5] = {"AllBtn", "DepBtn", "EmpBtn", "CarBtn", "NamBtn"};
    const char* captions[5] = {"全部", "部门", "工号", "卡号", "姓名"};
    for (int i = 0; i < 5; ++i) {
        m_radios[i] = new QRadioButton(QString::fromUtf8(captions[i]), who);
        m_radios[i]->setObjectName(QString::fromLatin1(names[i]));
        m_group->addButton(m_radios[i], i);
        wl->addWidget(m_radios[i], 0, i);
    }
    // With All checked at start, the combo stays disabled and empty until another choice is
    // clicked.
    m_radios[0]->setChecked(true);
    m_combo = new QComboBox(who);
    m_combo->setObjectName(QStringLiteral("Combox"));
    m_combo->setEditable(true);
    // Typed text is never added as an item, so findText() in request() only matches entries loaded
    // from the database.
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_combo->setMinimumWidth(260);
    m_combo->setEnabled(false);
    wl->addWidget(m_combo, 1, 0, 1, 5);
    outer->addWidget(who);

    auto* when = new QGroupBox(texts::gloRs(QStringLiteral("AttnBeginAndEndDate")), this);
    when->setObjectName(QStringLiteral("gbDates"));
    auto* dl = new QHBoxLayout(when);
    auto* lFrom = new QLabel(texts::gloRs(QStringLiteral("From")), when);
    lFrom->setObjectName(QStringLiteral("lblFrom"));
    auto* lTo = new QLabel(texts::gloRs(QStringLiteral("To")), when);
    lTo->setObjectName(QStringLiteral("lblTo"));
    m_from = new QDateEdit(when);
    m_from->setObjectName(QStringLiteral("rq1"));
    m_to = new QDateEdit(when);
    m_to->setObjectName(QStringLiteral("rq2"));
    for (QDateEdit* e : {m_from, m_to}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    // Without a login period, the dates span the first through the last day of the current month.
    // periodEndBound() is an exclusive bound, so one day is taken off it.
    const QDate begin
        = periodBegin().isValid() ? periodBegin() : QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    const QDate end = periodEndBound().isValid() ? periodEndBound().addDays(-1) : begin.addMonths(1).addDays(-1);
    m_from->setDate(begin);
    m_to->setDate(end);
    dl->addWidget(lFrom);
    dl->addWidget(m_from, 1);
    dl->addSpacing(12);
    dl->addWidget(lTo);
    dl->addWidget(m_to, 1);
    outer->addWidget(when);

    auto* buttons = new QHBoxLayout;
    m_log = new QPushButton(texts::gloRs(QStringLiteral("BrowseLog")), this);
    m_log->setObjectName(QStringLiteral("btnBrowseLog"));
    m_log->setAutoDefault(false);
    buttons->addWidget(m_log);
    buttons->addStretch(1);
    m_confirm = new QPushButton(texts::gloRs(QStringLiteral("Confirm")), this);
    m_confirm->setObjectName(QStringLiteral("btnConfirm"));
    m_confirm->setDefault(true);
    m_close = new QPushButton(texts::gloRs(QStringLiteral("Close")), this);
    m_close->setObjectName(QStringLiteral("btnClose"));
    m_close->setAutoDefault(false);
    buttons->addWidget(m_confirm);
    buttons->addWidget(m_close);
    outer->addLayout(buttons);

    // Every click, even on the already checked button, empties and reloads the combo. This drops
    // any earlier pick.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int) {
        m_combo->clear();
        m_combo->setEnabled(selection() != Sel::All);
        m_listOpen = false;
        if (selection() != Sel::All)
            fillCombo();
    });
    connect(m_confirm, &QPushButton::clicked, this, [this] { btnConfirmClick(); });
    connect(m_log, &QPushButton::clicked, this, [this] { ui::TFOperLog::showLog(this, QStringLiteral("数据分析")); });
    connect(m_close, &QPushButton::clicked, this, &TSenBasic::closeWindow);
    // The selection and the dates choose what is analysed; running needs the
    // window's right only.
    ui::markRightsExempt(who);
    ui::markRightsExempt(when);
    finishSetup();
    // Only the Confirm button depends on the write right. btnConfirmClick() checks the right again
    // because it can be called directly.
    m_confirm->setEnabled(mayWrite(access::Right::Window));
    setMinimumWidth(460);
}

QRadioButton* TFormSjfx::radio(Sel s) const
{
    return m_radios[static_cast<int>(s)];
}

void TFormSjfx::choose(Sel s)
{
    radio(s)->click();
}

Sel TFormSjfx::selection() const
{
    const int id = m_group->checkedId();
    // checkedId() is -1 when no button is checked, which is treated as All.
    return id < 0 ? Sel::All : static_cast<Sel>(id);
}

void TFormSjfx::fillCombo()
{
    // Lists: departments (stored statement 1) or the employees of the period
    // (stored statement 12); the combo shows the chosen field, the data is the
    // key the run selects by.
    const Sel s = selection();
    try {
        if (s == Sel::Department) {
            auto st = statements().open(data::Stmt::Departments);
            const int id = st->requireColumn("DEPTID"), nam = st->requireColumn("DEPNAM");
            while (st->next())
                m_combo->addItem(QString::fromStdString(st->text(nam)), QString::fromStdString(st->text(id)).trimmed());
        } else {
            const QDate begin = periodBegin().isValid() ? periodBegin() : m_from->date();
            // Like periodEndBound(), the fallback bound is the day after the last day, since the
            // statement takes an exclusive end.
            const QDate bound = periodEndBound().isValid() ? periodEndBound() : m_to->date().addDays(1);
            auto st = statements().open(data::Stmt::PeriodEmployees,
                {data::Value(data::toDate(bound)), data::Value(data::toDate(begin)), data::Value(data::toDate(bound))});
            // The combo shows the work number, card number or name, but its item data is always
            // EMPLID.
            const char* field = s == Sel::WorkNumber ? "EMPLID" : s == Sel::EnrolNumber ? "EMPCAR" : "EMPNAM";
            const int shown = st->requireColumn(field), id = st->requireColumn("EMPLID");
            while (st->next())
                m_combo->addItem(
                    QString::fromStdString(st->text(shown)).trimmed(), QString::fromStdString(st->text(id)).trimmed());
        }
        // Set only after the whole list loaded. A database error leaves m_listOpen false, so
        // request() never sends an item id from a partial list.
        m_listOpen = true;
        m_combo->setCurrentIndex(-1);
        // Nothing is preselected, so the operator has to type or pick.
        m_combo->setEditText(QString());
    } catch (const data::DbError& e) {
        ui::ShowInfo(QString::fromUtf8(e.what()), this);
    }
}

AnalysisRequest TFormSjfx::request() const
{
    AnalysisRequest r;
    r.from = m_from->date();
    r.to = m_to->date();
    r.selection = selection();
    r.userName = userName();
    r.periodMonth = periodMonth();
    if (r.selection == Sel::All)
        return r;
    const QString typed = m_combo->currentText().trimmed();
    const int i = m_combo->findText(typed);
    if (r.selection == Sel::Department) {
        // A department must match an item's text exactly; otherwise the value is empty and
        // btnConfirmClick() refuses it.
        r.value = i >= 0 ? m_combo->itemData(i).toString() : QString();
    } else {
        r.value = typed;
        // The id is sent only when the typed text matches the currently selected item of a loaded
        // list. Text typed to match an item without picking it goes by its text alone.
        if (m_listOpen && i >= 0 && i == m_combo->currentIndex())
            r.employeeId = m_combo->itemData(i).toString();
    }
    return r;
}

ui::TProgressForm::Outcome TFormSjfx::btnConfirmClick()
{
    using Outcome = ui::TProgressForm::Outcome;
    if (!mayWrite(access::Right::Window))
        return Outcome::Cancelled;
    const AnalysisRequest req = request();
    if (req.from > req.to) {
        ui::ShowInfo(texts::gloRs(QStringLiteral("BeginDateMoreThanEnd")), this);
        return Outcome::Cancelled;
    }
    if (req.selection == Sel::Department && req.value.isEmpty()) {
        ui::ShowInfo(
            texts::joinTexts(texts::gloRs(QStringLiteral("SelectAwoke")), texts::gloRs(QStringLiteral("DEPNAM"))),
            this);
        return Outcome::Cancelled;
    }
    // Without an installed factory, the window reports that the analysis is not installed and
    // answers Failed.
    std::unique_ptr<AnalysisRunner> runner = makeAnalysisRunner();
    if (!runner) {
        ui::ShowInfo(
            texts::joinTexts(texts::gloRs(QStringLiteral("DataAnalyse")), texts::gloRs(QStringLiteral("NoInstall"))),
            this);
        return Outcome::Failed;
    }
    AnalysisOutcome outcome;
    // The lambda fills outcome by reference. outcome is read only after runJob() returns.
    const auto result = ui::TProgressForm::runJob(this, texts::gloRs(QStringLiteral("AnalysingData")),
        [&](ui::ProgressReporter& p) { outcome = runner->run(req, p); });
    const QString title = texts::gloRs(QStringLiteral("DataAnalyse"));
    switch (result.outcome) {
    case Outcome::Completed:
        // A stop message takes precedence over silent. Success is shown only when neither is set.
        if (!outcome.stopMessage.isEmpty())
            ui::ShowInfo(outcome.stopMessage, this);
        else if (!outcome.silent)
            ui::ShowInfo(texts::joinTexts(title, texts::gloRs(QStringLiteral("Success"))), this);
        break;
    case Outcome::Cancelled:
        ui::ShowInfo(texts::joinTexts(title, texts::gloRs(QStringLiteral("Cancel"))), this);
        break;
    case Outcome::Failed:
        // The error is logged under the window's name before it is shown.
        settings::logger()->WriteLog(QStringLiteral("数据分析"), result.error);
        ui::ShowInfo(
            texts::joinTexts(title, texts::gloRs(QStringLiteral("Failure"))) + QStringLiteral("\n") + result.error,
            this);
        break;
    }
    return result.outcome;
}

} // namespace horalog::ui
