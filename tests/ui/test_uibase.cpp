/*
 * Qt Test cases for the shared window layer: grid layouts saved to and loaded from an INI file,
 * Enter navigation in grids, rights strings that enable buttons and lock data controls, component
 * texts, date parsing, message boxes, the progress form, auto-closing dialogs, the window registry
 * and skins. Most cases build a GridWindow, then call one free function on its top widget and
 * check the resulting widget states. init runs before each case and cleanup after it, so no
 * message interceptor carries over from one case to the next.
 */
#include "settings/inifile.h"
#include "texts/language.h"
#include "ui/base/applytexts.h"
#include "ui/base/buttonframes.h"
#include "ui/base/gridview.h"
#include "ui/base/messages.h"
#include "ui/base/progressform.h"
#include "ui/base/restart.h"
#include "ui/base/skins.h"
#include "ui/base/utility.h"
#include "ui/base/windowregistry.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace horalog;
using namespace horalog::ui;

namespace {

QString testDir()
{
    // HORALOG_TEST_DIR overrides the folder; otherwise files go to ui_base under the system temp
    // path, which init creates.
    return qEnvironmentVariable("HORALOG_TEST_DIR", QDir::tempPath() + "/ui_base");
}

// A window with one grid of four columns and a button frame.
struct GridWindow {
    // Owns every control below through Qt parenting; its object name "FormEmployee" is the INI
    // section the layout tests read and write.
    QWidget window;
    GridView* grid;
    // Three rows and four columns; setFieldNames in the constructor gives the columns the field
    // names that layouts and texts match on.
    QStandardItemModel model{3, 4};
    TFrameBtn2* frame;
    QComboBox* dataCombo;
    QCheckBox* plainCheck;
    QLineEdit* nameEdit;
    QDateEdit* dateEdit;
    QSpinBox* spin;
    QPlainTextEdit* remark;
    QWidget* filterPanel;
    QLineEdit* searchText;
    QComboBox* filterCombo;
    QDialog* childDialog;
    QLineEdit* childEdit;

    GridWindow()
    {
        window.setObjectName("FormEmployee");
        auto* l = new QVBoxLayout(&window);
        frame = new TFrameBtn2(&window);
        l->addWidget(frame);
        grid = new GridView(&window);
        // The grid's object name is the prefix of its INI keys, as in "DBGridEh1.0".
        grid->setObjectName("DBGridEh1");
        setFieldNames(&model, {"EMPLID", "EMPCAR", "EMPNAM", "EMPREM"});
        grid->setModel(&model);
        l->addWidget(grid);
        dataCombo = new QComboBox(&window);
        // Only this combo is marked, yet the rights test expects plainCheck and the unmarked
        // editors below to lock too, so locking goes by widget type.
        markDataAware(dataCombo);
        plainCheck = new QCheckBox(&window);
        l->addWidget(dataCombo);
        l->addWidget(plainCheck);
        // Data controls that no one marked.
        nameEdit = new QLineEdit(&window);
        dateEdit = new QDateEdit(&window);
        spin = new QSpinBox(&window);
        remark = new QPlainTextEdit(&window);
        for (QWidget* w : {static_cast<QWidget*>(nameEdit), static_cast<QWidget*>(dateEdit),
                 static_cast<QWidget*>(spin), static_cast<QWidget*>(remark)})
            l->addWidget(w);
        // What only chooses the rows shown stays usable.
        filterPanel = new QWidget(&window);
        auto* fl = new QHBoxLayout(filterPanel);
        searchText = new QLineEdit(filterPanel);
        filterCombo = new QComboBox(filterPanel);
        fl->addWidget(searchText);
        fl->addWidget(filterCombo);
        // Marking the panel covers its children: the rights test expects both filter controls to
        // stay enabled.
        markRightsExempt(filterPanel);
        l->addWidget(filterPanel);
        // Another window parented to this one keeps its own controls.
        childDialog = new QDialog(&window);
        childEdit = new QLineEdit(childDialog);
    }
};

} // namespace

class TestUiBase : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        QDir().mkpath(testDir());
        texts::setResources(nullptr);
    }
    // The interceptor installed in askYesNoDefaults captures a local list by reference, so it must
    // not stay installed after that case ends.
    void cleanup() { setMessageInterceptor({}); }

    // Moves EMPNAM to the front, sets column 1 to 133 pixels and hides EMPREM, then saves. A new
    // window loaded from the file must show the same order, width and hidden column.
    void layoutRoundTripKeepsHiddenColumnAndPosition()
    {
        const QString file = testDir() + "/Grid.ini";
        QFile::remove(file);
        {
            GridWindow w;
            w.grid->horizontalHeader()->moveSection(2, 0); // EMPNAM first
            w.grid->setColumnWidth(1, 133);
            w.grid->setColumnHidden(3, true); // EMPREM hidden
            QVERIFY(SaveLayout(file, &w.window));
        }
        const settings::IniFile ini(file);
        // For EMPNAM, moved to the front and shown, the entry starts with the field name and ends
        // ",0,1,"; for EMPREM, last and hidden, it ends ",3,0,".
        QVERIFY(ini.readString("FormEmployee", "DBGridEh1.0").startsWith("EMPNAM,"));
        QVERIFY(ini.readString("FormEmployee", "DBGridEh1.0").endsWith(",0,1,"));
        QVERIFY(ini.readString("FormEmployee", "DBGridEh1.3").startsWith("EMPREM,"));
        QVERIFY(ini.readString("FormEmployee", "DBGridEh1.3").endsWith(",3,0,"));

        GridWindow w;
        LoadLayout(file, &w.window);
        QHeaderView* h = w.grid->horizontalHeader();
        QCOMPARE(w.grid->fieldName(h->logicalIndex(0)), QStringLiteral("EMPNAM"));
        QCOMPARE(w.grid->fieldName(h->logicalIndex(3)), QStringLiteral("EMPREM"));
        QVERIFY(w.grid->isColumnHidden(3));
        QCOMPARE(w.grid->columnWidth(1), 133);
        // Four columns with one of them hidden leave 3 visible.
        QCOMPARE(w.grid->visibleColumnCount(), 3);
    }

    // A section holding "NoLoad", a malformed entry and an unknown field must change nothing:
    // every column stays shown and in design order, and the width of 77 set before loading
    // survives.
    void noLoadAndMissingSectionLeaveTheDesign()
    {
        const QString file = testDir() + "/Login.ini";
        QFile::remove(file);
        {
            settings::IniFile ini(file);
            ini.writeString("FormEmployee", "DBGridEh1.0", "NoLoad");
            ini.writeString("FormEmployee", "DBGridEh1.1", "garbage");
            ini.writeString("FormEmployee", "DBGridEh1.2", "NOFIELD,50,0,0,");
        }
        GridWindow w;
        w.grid->setColumnWidth(0, 77);
        LoadLayout(file, &w.window);
        for (int c = 0; c < 4; ++c) {
            QVERIFY(!w.grid->isColumnHidden(c));
            QCOMPARE(w.grid->horizontalHeader()->visualIndex(c), c);
        }
        QCOMPARE(w.grid->columnWidth(0), 77);
        // After the rename, LoadLayout looks for a section the file lacks, which also leaves the
        // grid unchanged.
        w.window.setObjectName("FormOther");
        LoadLayout(file, &w.window);
        QCOMPARE(w.grid->columnWidth(0), 77);
    }

    // With column 1 hidden, advancing from column 0 lands on column 2. Advancing from the last
    // column, 3, wraps to column 0 of the next row.
    void gridEnterMovesToTheNextVisibleColumn()
    {
        GridWindow w;
        w.grid->setColumnHidden(1, true);
        w.grid->setCurrentIndex(w.model.index(0, 0));
        w.grid->advanceToNextVisibleColumn();
        QCOMPARE(w.grid->currentIndex(), w.model.index(0, 2));
        w.grid->setCurrentIndex(w.model.index(0, 3));
        w.grid->advanceToNextVisibleColumn();
        QCOMPARE(w.grid->currentIndex(), w.model.index(1, 0));
        // Moving the visible columns forward pushes hidden column 1 to the last visual position,
        // 3.
        w.grid->moveVisibleColumnsToFront();
        QCOMPARE(w.grid->horizontalHeader()->visualIndex(1), 3);
    }

    // Each row pairs a rights group string with the expected states: the add, delete, cancel and
    // export actions, and whether data controls can be edited. "short" differs from "all" only in
    // export, so export comes from a character past the fourth; "empty" denies everything.
    void rightsDriveButtonsAndGrids_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("add");
        QTest::addColumn<bool>("del");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("exportAllowed");
        QTest::addColumn<bool>("editable");
        QTest::newRow("all") << "1111111111" << true << true << true << true << true;
        QTest::newRow("window only") << "1000000000" << false << false << false << false << false;
        QTest::newRow("add and modify") << "1110000001" << true << false << false << true << false;
        QTest::newRow("short") << "1111" << true << true << true << false << true;
        QTest::newRow("empty") << "" << false << false << false << false << false;
    }
    void rightsDriveButtonsAndGrids()
    {
        QFETCH(QString, group);
        QFETCH(bool, add);
        QFETCH(bool, del);
        QFETCH(bool, cancel);
        QFETCH(bool, exportAllowed);
        QFETCH(bool, editable);
        GridWindow w;
        // Edit triggers are set first, so the check below sees whether ApplyRights changes them to
        // NoEditTriggers.
        w.grid->setEditTriggers(QAbstractItemView::DoubleClicked);
        ApplyRights(&w.window, group);
        QCOMPARE(w.frame->action("AddBtn")->isEnabled(), add);
        QCOMPARE(w.frame->button("AddBtn")->isEnabled(), add);
        QCOMPARE(w.frame->action("DelBtn")->isEnabled(), del);
        QCOMPARE(w.frame->action("CancelBtn")->isEnabled(), cancel);
        QCOMPARE(w.frame->action("ExportBtn")->isEnabled(), exportAllowed);
        // CloseBtn stays enabled for every group, even the empty one.
        QVERIFY(w.frame->action("CloseBtn")->isEnabled());
        QCOMPARE(w.grid->editTriggers() != QAbstractItemView::NoEditTriggers, editable);
        QCOMPARE(w.dataCombo->isEnabled(), editable);
        // Every data control goes by its type, marked or not.
        QCOMPARE(w.plainCheck->isEnabled(), editable);
        QCOMPARE(w.nameEdit->isEnabled(), editable);
        QCOMPARE(w.dateEdit->isEnabled(), editable);
        QCOMPARE(w.spin->isEnabled(), editable);
        // The plain text editor is made read-only rather than disabled.
        QCOMPARE(w.remark->isReadOnly(), !editable);
        QVERIFY(w.searchText->isEnabled());
        QVERIFY(w.filterCombo->isEnabled());
        QVERIFY(w.childEdit->isEnabled());
    }

    // ApplyTexts replaces texts by window and component object name. The registered label lblYear
    // and the header of the second column change; a label whose name has no entry keeps its design
    // text.
    void textsApplyByComponentName()
    {
        GridWindow w;
        auto* label = new QLabel("design", &w.window);
        label->setObjectName("lblYear");
        auto* unknown = new QLabel("design", &w.window);
        unknown->setObjectName("lblNotRegistered");
        ApplyTexts(&w.window);
        QCOMPARE(w.window.windowTitle(), QStringLiteral("人事录入"));
        QCOMPARE(label->text(), QStringLiteral("年份"));
        QCOMPARE(unknown->text(), QStringLiteral("design"));
        QCOMPARE(w.model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("登记号码"));
        QCOMPARE(w.frame->action("SaveBtn")->text(), QStringLiteral("保存"));
        // mainWindowCaption appends " V" and the version unless its last argument is true.
        QCOMPARE(mainWindowCaption("考勤管理系统", "1.0.0.1", false), QStringLiteral("考勤管理系统 V1.0.0.1"));
        QCOMPARE(mainWindowCaption("考勤管理系统", "1.0.0.1", true), QStringLiteral("考勤管理系统"));
    }

    // Year, month and day separated by a slash or a dash, with or without leading zeros. An
    // impossible date such as 29 February 2025, another field order or empty text gives a null
    // QDate.
    void datesFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("slash") << "2026/12/1" << QDate(2026, 12, 1);
        QTest::newRow("dash") << "2026-12-01" << QDate(2026, 12, 1);
        QTest::newRow("leap") << "2024-2-29" << QDate(2024, 2, 29);
        QTest::newRow("not leap") << "2025-2-29" << QDate();
        QTest::newRow("garbage") << "12.1.2026" << QDate();
        QTest::newRow("empty") << "" << QDate();
    }
    void datesFromText()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QCOMPARE(StrToDateYMD(text), date);
    }

    void askYesNoDefaults()
    {
        // "YES" and "true" count as yes; "No" and an empty string count as no.
        QVERIFY(defaultIsYes("YES"));
        QVERIFY(defaultIsYes("true"));
        QVERIFY(!defaultIsYes("No"));
        QVERIFY(!defaultIsYes(""));
        QStringList seen;
        // The interceptor receives each message's kind and text in place of a box, and its return
        // value is the answer. Because it answers yes only to questions, AskYesNo returns true.
        setMessageInterceptor([&](MessageKind k, const QString& t) {
            seen << t;
            return k == MessageKind::Question;
        });
        ShowInfo("x");
        QVERIFY(AskYesNo("y?"));
        QCOMPARE(seen, QStringList({"x", "y?"}));
    }

    // A timer fires 300 ms into runJob and clicks the running form's visible Cancel button. At 1
    // ms a step the job would need about 1000 seconds, so it must see setPosition return false and
    // stop early; afterwards running() is null again.
    void progressCancelStopsTheJob()
    {
        // Atomic, so the counters stay well defined if runJob runs the job on another thread.
        std::atomic<int> steps{0};
        std::atomic<bool> sawCancel{false};
        QTimer::singleShot(300, [] {
            QVERIFY(TProgressForm::running());
            QVERIFY(TProgressForm::running()->cancelButton()->isVisible());
            TProgressForm::running()->cancelButton()->click();
        });
        const auto result = TProgressForm::runJob(nullptr, "work", [&](ProgressReporter& p) {
            p.setMaximum(1000000);
            for (int i = 0; i < 1000000; ++i) {
                if (!p.setPosition(i)) {
                    sawCancel = true;
                    return;
                }
                ++steps;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        QCOMPARE(result.outcome, TProgressForm::Outcome::Cancelled);
        QVERIFY(sawCancel.load());
        QVERIFY(steps.load() < 1000000);
        QVERIFY(!TProgressForm::running());
    }

    // A job that returns normally counts as Completed. A job that throws std::runtime_error counts
    // as Failed, with the exception's message as the error.
    void progressReportsCompletionAndFailure()
    {
        auto done = TProgressForm::runJob(nullptr, "quick", [](ProgressReporter& p) {
            p.setMaximum(3);
            for (int i = 1; i <= 3; ++i)
                p.setPosition(i);
        });
        QCOMPARE(done.outcome, TProgressForm::Outcome::Completed);
        auto failed
            = TProgressForm::runJob(nullptr, "bad", [](ProgressReporter&) { throw std::runtime_error("disk full"); });
        QCOMPARE(failed.outcome, TProgressForm::Outcome::Failed);
        QCOMPARE(failed.error, QStringLiteral("disk full"));
    }

    // countdownCaption puts the seconds in parentheses, followed by two spaces, before the title.
    // AutoCloseNextDialog closes the next modal dialog after 2500 ms, so exec must last at least
    // about 2.4 s, and the original title must come back afterwards.
    void countdownCaptionAndAutoClose()
    {
        QCOMPARE(AutoCloseNextDialog::countdownCaption(15, "考勤管理系统"), QStringLiteral("(15)  考勤管理系统"));
        QDialog box;
        box.setWindowTitle("Box");
        box.setModal(true);
        AutoCloseNextDialog closer(2500, true, false);
        QString seenCaption;
        // At 600 ms, 1900 ms remain, which rounds up to 2; the check below allows 1 to 3 to leave
        // room for timer slack.
        QTimer::singleShot(600, [&] { seenCaption = box.windowTitle(); });
        QElapsedTimer t;
        t.start();
        box.exec();
        QVERIFY(t.elapsed() >= 2400);
        QVERIFY(t.elapsed() < 10000);
        // Counts down in whole seconds, rounded up, before the caption.
        QVERIFY2(QRegularExpression("^\\([1-3]\\)  Box$").match(seenCaption).hasMatch(), qPrintable(seenCaption));
        QCOMPARE(box.windowTitle(), QStringLiteral("Box"));
    }

    // TFormProbe is registered with number 12 and a factory whose dialog accepts itself at once.
    // The lookup ignores case, an unregistered name fails, and zeroing characters 110 to 119 must
    // refuse the window.
    void registryOpensOnlyRegisteredAllowedClasses()
    {
        WindowRegistry::registerClass("TFormProbe", 12, [](QWidget* p) {
            auto* d = new QDialog(p);
            QTimer::singleShot(0, d, &QDialog::accept);
            return d;
        });
        QString rights(240, '1');
        QVERIFY(showModalWindow("tformprobe", nullptr, rights));
        QVERIFY(!showModalWindow("TFormMissing", nullptr, rights));
        rights.replace(110, 10, "0000000000");
        QVERIFY(!showModalWindow("TFormProbe", nullptr, rights));
        // Removed again so that the class does not stay registered for later cases.
        WindowRegistry::unregisterClass("TFormProbe");
    }

    // Every index below kSkinCount yields a different style sheet. An out-of-range index such as
    // 99 falls back to sheet 1, and applySkin records the index and installs its sheet on the
    // application.
    void skinsAreSixDistinctSheets()
    {
        QSet<QString> sheets;
        for (int i = 0; i < kSkinCount; ++i)
            sheets.insert(skinStyleSheet(i));
        QCOMPARE(sheets.size(), kSkinCount);
        QCOMPARE(skinStyleSheet(99), skinStyleSheet(1));
        applySkin(3);
        QCOMPARE(currentSkin(), 3);
        QCOMPARE(qApp->styleSheet(), skinStyleSheet(3));
    }
};

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestUiBase)
#include "test_uibase.moc"
