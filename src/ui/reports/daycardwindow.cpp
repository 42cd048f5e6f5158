/*
 * Builds the summary-export window: a date range, two action buttons and a 31-day card grid. Each
 * action checks a right and that from is not after to. It then runs its job through
 * TProgressForm::runJob, on a batch connection opened inside the worker, with job captions
 * translated by ReporterProgress. A job's Cancelled exception is handed to the reporter, and the
 * run's outcome picks the message shown. After a completed month card, the grid is loaded from the
 * stored card rows and, by default, exported. The static helpers drive a temporary window over a
 * given range.
 */
#include "ui/reports/daycardwindow.h"

#include "data/qtdate.h"
#include "jobs/monthcard.h"
#include "jobs/progress.h"
#include "jobs/punchstore.h"
#include "jobs/writeclaim.h"
#include "settings/filelog.h"
#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/factory.h"
#include "ui/base/gridexport.h"
#include "ui/base/gridview.h"
#include "ui/base/listmodel.h"
#include "ui/base/listroutines.h"
#include "ui/base/messages.h"
#include "ui/base/progressform.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace horalog::ui {

namespace {

QString t(const char* key)
{
    return texts::gloRs(QString::fromLatin1(key));
}

// The job's progress in the progress window, its phase captions in the
// operator's language.
class ReporterProgress : public jobs::Progress {
public:
    explicit ReporterProgress(ProgressReporter& r)
        : m_reporter(r)
    {
    }
    void begin(const std::string& caption, long long maximum) override
    {
        // Known job captions are matched exactly and replaced by the operator-language text. Any
        // other caption is shown as it came, and an empty one leaves the current caption in place.
        // Every phase starts again at position zero.
        static const std::pair<const char*, const char*> kCaptions[] = {
            {"正在生成月卡报表数据", "MonthCardBuilding"},
            {"正在提交数据...", "MonthCardSaving"},
            {"正在处理数据", "DayCardConverting"},
            {jobs::kWaitingForOtherJob, "WaitingForOtherJob"},
        };
        QString shown = QString::fromStdString(caption);
        for (const auto& [built, key] : kCaptions)
            if (caption == built)
                shown = texts::gloRs(QString::fromLatin1(key));
        if (!shown.isEmpty())
            m_reporter.setCaption(shown);
        m_reporter.setMaximum(maximum);
        m_reporter.setPosition(0);
    }
    // The job receives the reporter's answer for each position as the step's result.
    bool step(long long position) override { return m_reporter.setPosition(position); }
    void end() override { }

private:
    ProgressReporter& m_reporter;
};

// Three employee columns come first, then one column per day of the month, each named with two
// digits. For example, day 7 gives column "D07" titled "7".
QVector<ListColumn> cardColumns()
{
    QVector<ListColumn> c{
        ListColumn(QStringLiteral("ONEEMP"), t("EmplID"), 70),
        ListColumn(QStringLiteral("EMPNAM"), t("EMPNAM"), 70),
        ListColumn(QStringLiteral("DEPNAM"), t("DEPNAM"), 90),
    };
    for (int d = 1; d <= 31; ++d)
        c << ListColumn(QStringLiteral("D%1").arg(d, 2, 10, QLatin1Char('0')), QString::number(d), 60);
    return c;
}

} // namespace

TFormDayCard::TFormDayCard(QWidget* parent)
    : TSenBasic(QStringLiteral("FormDayCard"), 18, parent)
{
    setWindowTitle(t("SummaryExport"));
    resize(900, 560);
    auto* l = new QVBoxLayout(this);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnlRange"));
    auto* tl = new QHBoxLayout(top);
    tl->setContentsMargins(0, 0, 0, 0);
    auto* lblFrom = new QLabel(t("From"), top);
    lblFrom->setObjectName(QStringLiteral("lblFrom"));
    m_from = new QDateEdit(top);
    m_from->setObjectName(QStringLiteral("rq1"));
    auto* lblTo = new QLabel(t("To"), top);
    lblTo->setObjectName(QStringLiteral("lblTo"));
    m_to = new QDateEdit(top);
    m_to->setObjectName(QStringLiteral("rq2"));
    for (QDateEdit* e : {m_from, m_to}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    tl->addWidget(lblFrom);
    tl->addWidget(m_from);
    tl->addSpacing(12);
    tl->addWidget(lblTo);
    tl->addWidget(m_to);
    tl->addSpacing(24);
    m_convert = new QPushButton(t("OneCardToDayCard"), top);
    m_convert->setObjectName(QStringLiteral("BitBtn1"));
    m_export = new QPushButton(t("Export"), top);
    m_export->setObjectName(QStringLiteral("Button1"));
    auto* close = new QPushButton(t("Close"), top);
    close->setObjectName(QStringLiteral("CloseBtn"));
    for (QPushButton* b : {m_convert, m_export, close}) {
        b->setAutoDefault(false);
        tl->addWidget(b);
    }
    tl->addStretch(1);
    l->addWidget(top);
    markRightsExempt(m_from);
    markRightsExempt(m_to);

    m_grid = new GridView(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_model = m_grid->setColumns(cardColumns());
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setWordWrap(true);
    // Rows are sized for two lines plus padding so that wrapped card cells fit; openCard resizes
    // them to their content after each load.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().lineSpacing() * 2 + 6);
    l->addWidget(m_grid, 1);

    // Without a valid period, the range starts and ends on today. The period's end bound lies one
    // day past the last day, so one day is subtracted before it is shown.
    const QDate begin = periodBegin().isValid() ? periodBegin() : QDate::currentDate();
    const QDate end = periodEndBound().isValid() ? periodEndBound().addDays(-1) : begin;
    setRange(begin, end);

    connect(m_convert, &QPushButton::clicked, this, [this] { dayCardConversionClick(); });
    connect(m_export, &QPushButton::clicked, this, [this] { monthCardClick(); });
    connect(close, &QPushButton::clicked, this, &TSenBasic::closeWindow);
    finishSetup();
}

void TFormDayCard::setRange(const QDate& from, const QDate& to)
{
    m_from->setDate(from);
    m_to->setDate(to);
}

QString TFormDayCard::subtitle() const
{
    const QString f = QStringLiteral("yyyy-MM-dd");
    return t("Date") + QStringLiteral(":") + t("From") + m_from->date().toString(f) + t("To")
        + m_to->date().toString(f);
}

bool TFormDayCard::monthCardClick(bool exportCard)
{
    if (!mayWrite(access::Right::Export)) {
        ShowInfo(t("NoRightForAction"), this);
        return false;
    }
    const QDate from = m_from->date(), to = m_to->date();
    if (from > to) {
        ShowInfo(t("BeginDateMoreThanEnd"), this);
        return false;
    }
    // A range the job reports as repeating a day of the month is refused before any work starts,
    // since the card has only one column per day of the month.
    if (jobs::RangeRepeatsDayOfMonth(data::toDate(from), data::toDate(to))) {
        ShowInfo(t("MonthCardRangeTooLong"), this);
        return false;
    }
    jobs::MonthCardResult built;
    // The lambda captures by reference, so the worker writes the built result into `built`. It is
    // read only after runJob returns Completed.
    const auto run = TProgressForm::runJob(this, t("MonthCardReport"), [&](ProgressReporter& reporter) {
        // Each run opens its own connection inside the worker rather than using the window's
        // connection.
        auto db = factory().openBatchConnection();
        ReporterProgress progress(reporter);
        try {
            built = jobs::BuildMonthCard(*db, data::toDate(from), data::toDate(to), &progress);
        } catch (const jobs::Cancelled&) {
            reporter.cancel();
        }
    });
    const QString title = t("MonthCardReport");
    switch (run.outcome) {
    case TProgressForm::Outcome::Completed:
        break;
    case TProgressForm::Outcome::Cancelled:
        ShowInfo(texts::joinTexts(title, t("Cancel")), this);
        return false;
    case TProgressForm::Outcome::Failed:
        // A failure is logged as well as shown, with the error text on its own line under the
        // message.
        settings::logger()->WriteLog(title, run.error);
        ShowInfo(texts::joinTexts(title, t("Failure")) + QStringLiteral("\n") + run.error, this);
        return false;
    }
    // Skipped punches do not fail the build: their count is reported and the card is still opened.
    if (built.skipped > 0)
        ShowInfo(t("MonthCardSkippedPunches").arg(built.skipped), this);
    openCard();
    // The export happens only after a successful build, and the result stays true whatever the
    // export does.
    if (exportCard) {
        TDBGridEhAsExcel exporter;
        exporter.ExportGrid(m_grid, title, subtitle(), false, this);
    }
    return true;
}

void TFormDayCard::openCard()
{
    const QDate begin = periodBegin().isValid() ? periodBegin() : m_from->date();
    // The login period is used when it is valid. Otherwise the window's range is used, with the
    // end bound set to the day after the last date. The bound is passed before and after the begin
    // date, in the order the statement takes its parameters.
    const QDate bound = periodEndBound().isValid() ? periodEndBound() : m_to->date().addDays(1);
    try {
        m_model->openQuery([this, begin, bound] {
            return statements().open(data::Stmt::PunchCard,
                {data::Value(data::toDate(bound)), data::Value(data::toDate(begin)), data::Value(data::toDate(bound))});
        });
        m_grid->resizeRowsToContents();
    } catch (const data::DbError& e) {
        // A read error is shown to the operator rather than thrown out of the click handler.
        ShowInfo(readErrorText(e), this);
    }
}

bool TFormDayCard::dayCardConversionClick()
{
    if (!mayWrite(access::Right::Modify)) {
        ShowInfo(t("NoRightForAction"), this);
        return false;
    }
    const QDate from = m_from->date(), to = m_to->date();
    if (from > to) {
        ShowInfo(t("BeginDateMoreThanEnd"), this);
        return false;
    }
    const QString title = t("OneCardToDayCard");
    const auto run = TProgressForm::runJob(this, title, [&](ProgressReporter& reporter) {
        auto db = factory().openBatchConnection();
        ReporterProgress progress(reporter);
        try {
            jobs::ConvertDayCards(*db, data::toDate(from), data::toDate(to), &progress);
        } catch (const jobs::Cancelled&) {
            reporter.cancel();
        }
    });
    // Only a completed conversion answers true; the return after the switch covers an outcome none
    // of the cases names.
    switch (run.outcome) {
    case TProgressForm::Outcome::Completed:
        ShowInfo(texts::joinTexts(title, t("Success")), this);
        return true;
    case TProgressForm::Outcome::Cancelled:
        ShowInfo(texts::joinTexts(title, t("Cancel")), this);
        return false;
    case TProgressForm::Outcome::Failed:
        settings::logger()->WriteLog(title, run.error);
        ShowInfo(texts::joinTexts(title, t("Failure")) + QStringLiteral("\n") + run.error, this);
        return false;
    }
    return false;
}

bool TFormDayCard::runMonthCard(QWidget* parent, const QDate& from, const QDate& to)
{
    // The window is built on the stack, given the range and run through one handler, then
    // destroyed when the function returns.
    TFormDayCard w(parent);
    w.setRange(from, to);
    return w.monthCardClick();
}

bool TFormDayCard::runDayCardConversion(QWidget* parent, const QDate& from, const QDate& to)
{
    TFormDayCard w(parent);
    w.setRange(from, to);
    return w.dayCardConversionClick();
}

} // namespace horalog::ui
