#pragma once

// Shared by the tests of the exchange wizards: the program's core on a fresh database in the
// test's data folder with the data-exchange plugins built next to the program, stored cables
// and tasks made through the program's own model, task folders of chosen sizes, and the
// wizards' buttons.

#include "filedialoganswer.h"
#include "guifixtures.h"
#include "guitestenvironment.h"
#include "programidentity.h"
#include "uitestsupport.h"

#include "cables/cable.h"
#include "cables/station.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "devices/task.h"
#include "exchange/cablenode.h"
#include "exchange/dataimporter.h"
#include "exchange/dataimportsession.h"
#include "exchange/importcontext.h"
#include "exchange/measurementnode.h"
#include "exchange/tasknode.h"
#include "exchange/taskreaderinterface.h"
#include "reports/report.h"
#include "reports/reportmanager.h"
#include "ui/exchange/cableinfowidget.h"
#include "ui/exchange/dataexportconclusionpage.h"
#include "ui/exchange/dataexportconfigurationpage.h"
#include "ui/exchange/dataexportwizard.h"
#include "ui/exchange/dataimportcablepage.h"
#include "ui/exchange/dataimportconfigurationpage.h"
#include "ui/exchange/dataimporttaskpage.h"
#include "ui/exchange/dataimportwizard.h"
#include "ui/kit/pushbutton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QWizard>
#include <QWizardPage>
#include <QtTest>

namespace ExchangeTest {

inline QString dataPath()
{
    return GlobalConfiguration::instance()->dataPath();
}

// A stored, complete task of the cable (tester, measured at station A, a creation time), made
// through the task manager; null when it could not be stored.
inline Task* storedTask(Cable* cable, const QString& tester,
                        const QDateTime& createdAt = QDateTime(QDate(2026, 3, 14), QTime(9, 30)))
{
    // A cable without a type is no complete cable, and its tasks are not offered.
    if (cable->cableType() == 0)
        cable->setCableType(3);
    GuiTest::TaskSpec spec;
    spec.cableId = cable->id();
    spec.current = false;
    Task* task = GuiTest::buildTask(spec);
    if (!task)
        return nullptr;
    task->setTester(tester);
    if (cable->stationA())
        task->setStationId(cable->stationA()->id());
    task->setCreatedAt(createdAt);
    if (!task->save())
        return nullptr;
    return task;
}

// The task's folder in the data folder, made when missing.
inline QString taskFolder(const Task* task)
{
    const QString path = QDir(dataPath()).absoluteFilePath(task->taskEntity().taskPath());
    QDir().mkpath(path);
    return path;
}

// A file of that many bytes; large ones are sparse, so they take no room on the disk.
inline bool sizedFile(const QString& path, qint64 bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.resize(bytes);
}

// A stored cable with both stations ("Ash Lane", "Birch Road") and a type, numbered uniquely.
inline Cable* makeCable(const QString& prefix)
{
    GuiTest::CableSpec spec;
    spec.number = prefix + QString::number(QDateTime::currentMSecsSinceEpoch());
    spec.stationAName = QStringLiteral("Ash Lane");
    spec.stationBName = QStringLiteral("Birch Road");
    Cable* cable = GuiTest::buildCable(spec);
    if (cable)
        cable->setCableType(3);
    return cable;
}

inline bool writePdf(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QPdfWriter writer(path);
    QPainter painter(&writer);
    painter.drawText(QPointF(100, 100), QStringLiteral("Report"));
    return painter.end();
}

// A stored report of the task dated so, with its Report.pdf in the task folder.
inline Report* storedReport(Cable* cable, Task* task, const QDateTime& date)
{
    ReportManager* reports = CoreContext::instance()->reportManager();
    Report* report = reports->createReport(QUuid());
    if (!report || !report->addCable(cable) || !report->addTask(task) || !report->setDate(date))
        return nullptr;
    if (!writePdf(taskFolder(task) + QStringLiteral("/Report.pdf")) || !reports->saveReport(report))
        return nullptr;
    return report;
}

// A source held in memory for the page tests: an exchange file in a folder of its own, a
// session on it and a task reader over task nodes the test adds, installed in the importer.
// The test plays the importer's steps through its signals and context.
class MemorySession : public DataImportSession
{
public:
    bool isValid() override { return true; }
    void reset() override {}
    void createConfigurationWidget(QLayout*) override {}
    void release() override {}
};

class MemoryTaskReader : public QObject, public TaskReaderInterface
{
public:
    bool load() override { return true; }
    QList<QUuid> takeTasks() override { return tasks.keys(); }
    QSharedPointer<TaskNode> takeTask(const QUuid& id) override { return tasks.value(id); }
    QVariant parameterData(int, int) override { return {}; }
    bool requestMeasurementData(int) override { return false; }
    bool takeChannelData(int, int, ChannelData*) override { return false; }
    bool copyMeasurementData(int) override { return false; }
    QSharedPointer<MeasurementNode> measurementInfo(int id) override
    {
        return measurements.value(id);
    }
    QVector<QUuid> copyReports(const QVector<QUuid>& ids) override { return ids; }
    QHash<QUuid, QSharedPointer<TaskNode>> tasks;
    // What the conclusion page reads of a measurement: its kind.
    QHash<int, QSharedPointer<MeasurementNode>> measurements;
};

struct MemorySource
{
    QTemporaryDir folder;
    MemorySession session;
    MemoryTaskReader reader;

    // False when the exchange file could not be written.
    bool install(DataImporter& importer)
    {
        QFile file(folder.filePath(QStringLiteral("data.keld")));
        if (!file.open(QIODevice::WriteOnly) || file.write("{}") != 2)
            return false;
        file.close();
        session.setSourcePath(file.fileName());
        auto* context = new ImportContext;
        context->pluginName = QStringLiteral("Memory");
        context->session = &session;
        context->taskReader = &reader;
        importer.setContext(context);
        return true;
    }

    // A task of the source: of the cable (null for a cable node without uuid), in the folder
    // below the source's folder.
    QSharedPointer<TaskNode> addTask(const QUuid& taskId, const QUuid& cableId,
                                     const QString& path = QString())
    {
        TaskRecord record;
        record.uuid = taskId;
        record.path = path;
        auto node = QSharedPointer<TaskNode>::create(record);
        CableRecord cable;
        cable.uuid = cableId;
        node->setCable(QSharedPointer<CableNode>::create(cable));
        reader.tasks.insert(taskId, node);
        return node;
    }
};

// The task page alone in a wizard, on the memory source's importer; the blank page after it
// makes the page's button a Next.
struct TaskPageWizard
{
    DataImporter importer;
    MemorySource source;
    QWizard wizard;
    DataImportTaskPage* page = new DataImportTaskPage;

    // False when the source could not be installed or the wizard was not shown.
    bool show(const QSize& size)
    {
        if (!source.install(importer))
            return false;
        wizard.addPage(page);
        wizard.addPage(new QWizardPage);
        page->setDataImporter(&importer);
        wizard.resize(size);
        wizard.show();
        return QTest::qWaitForWindowExposed(&wizard);
    }
};

// A click on the box's own click area: a box wider than its text takes no click beside it.
inline void clickCheckBox(QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QRect area = box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, area.center());
}

// The cable's widget once the page has made it: the page places the source's cables in slices
// after the click that entered it. Null when it did not come within the bound.
inline CableInfoWidget* cableWidgetOf(DataImportCablePage* page, const QUuid& id,
                                      int timeoutMs = 20000)
{
    if (!QTest::qWaitFor([page, &id] { return page->cableWidget(id) != nullptr; }, timeoutMs))
        return nullptr;
    return page->cableWidget(id);
}

inline QAbstractButton* wizardButton(QWizard* wizard, QWizard::WizardButton which)
{
    QAbstractButton* button = wizard->button(which);
    return button && button->isVisible() ? button : nullptr;
}

// Clicks the button once it can be clicked; false when it did not become enabled in time.
inline bool clickWhenEnabled(QAbstractButton* button, int timeoutMs = 10000)
{
    if (!button || !QTest::qWaitFor([button] { return button->isEnabled(); }, timeoutMs))
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// The cable exported alone through the export wizard into the folder; false when the run did
// not end with "Finished".
inline bool exportCable(Cable* cable, const QString& folder)
{
    // A cable without a type is no complete cable; the exchange file needs one.
    if (cable->cableType() == 0) {
        cable->setCableType(3);
        if (!cable->save())
            return false;
    }
    DataExportWizard wizard;
    wizard.selectCable(cable->id());
    wizard.show();
    if (!QTest::qWaitForWindowExposed(&wizard))
        return false;
    {
        FileDialogAnswer answer(folder, QStringLiteral("x"), 20000);
        QTest::mouseClick(wizard.configurationPage()->findChild<PushButton*>(
                              QStringLiteral("selectDataPathButton")),
                          Qt::LeftButton);
        if (!answer.answered())
            return false;
    }
    if (!clickWhenEnabled(wizard.button(QWizard::NextButton)))
        return false;
    auto* text = named<QPlainTextEdit>(wizard.conclusionPage(), "plainTextEdit");
    if (!QTest::qWaitFor(
            [text] { return text->toPlainText().endsWith(QStringLiteral("Finished")); }, 60000))
        return false;
    return clickWhenEnabled(wizard.button(QWizard::FinishButton)) &&
           QFileInfo::exists(folder + QStringLiteral("/data.keld"));
}

// The button that takes the wizard on from a commit page (it reads "Next").
inline QAbstractButton* nextButton(QWizard& wizard)
{
    QAbstractButton* commit = wizardButton(&wizard, QWizard::CommitButton);
    return commit ? commit : wizardButton(&wizard, QWizard::NextButton);
}

// The wizard's subtitle as the operator sees it: the one shown label of the wizard outside its
// pages whose text is neither empty nor the current page's title. Null when there is none, or
// when more than one is shown (a subtitle of the wizard's own left beside the page's).
inline QLabel* shownSubTitle(const QWizard& wizard)
{
    QLabel* shown = nullptr;
    const QString title = wizard.currentPage() ? wizard.currentPage()->title() : QString();
    for (QLabel* label : wizard.findChildren<QLabel*>()) {
        bool inPage = false;
        for (const QWidget* up = label; up && up != &wizard && !inPage; up = up->parentWidget())
            inPage = qobject_cast<const QWizardPage*>(up) != nullptr;
        if (inPage || !label->isVisible() || label->text().isEmpty() || label->text() == title)
            continue;
        if (shown)
            return nullptr;
        shown = label;
    }
    return shown;
}

// The shown subtitle's text when the label has room for all of it (every wrapped line), else
// a text that says what is wrong.
inline QString wholeSubTitle(const QWizard& wizard)
{
    const QLabel* label = shownSubTitle(wizard);
    if (!label)
        return QStringLiteral("<no single subtitle shown>");
    const bool whole = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                         : label->sizeHint().width() <= label->width();
    return whole ? label->text() : QStringLiteral("<cut> ") + label->text();
}

// The count at the end of the shown subtitle ("[2 of 3]"), or what wholeSubTitle says is wrong.
inline QString subTitleCount(const QWizard& wizard)
{
    const QString text = wholeSubTitle(wizard);
    return text.startsWith(QLatin1Char('<')) ? text : text.mid(text.lastIndexOf(QLatin1Char('[')));
}

// The wizard shown, the program format current and the exchange file of the folder picked
// through the format's panel; "Import Measurements" is cleared for a cables-only import.
inline bool openWithSource(DataImportWizard& wizard, const QString& folder,
                           bool withMeasurements = false)
{
    wizard.show();
    if (!QTest::qWaitForWindowExposed(&wizard))
        return false;
    if (wizard.configurationPage()->selectedFormat() !=
        GlobalConfiguration::defaultExchangeFormatUuid())
        return false;
    auto* pick =
        wizard.configurationPage()->findChild<PushButton*>(QStringLiteral("selectDataPathButton"));
    if (!pick)
        return false;
    FileDialogAnswer answer(folder, QStringLiteral("Corvane Import File"), 20000);
    QTest::mouseClick(pick, Qt::LeftButton);
    if (!QTest::qWaitFor([&answer] { return answer.answered(); }, 25000))
        return false;
    // The window system hands the activation back once the file dialog is gone.
    QApplication::setActiveWindow(&wizard);
    if (!QTest::qWaitForWindowActive(&wizard))
        return false;
    auto* tasks = wizard.configurationPage()->findChild<QCheckBox*>(QStringLiteral("taskCheckBox"));
    if (!tasks || !tasks->isEnabled())
        return false;
    if (tasks->isChecked() != withMeasurements)
        clickCheckBox(tasks);
    return tasks->isChecked() == withMeasurements;
}

} // namespace ExchangeTest

// The core with the fake devices and the data-exchange plugins built next to the program (the
// oscillating-wave importer when it is built), or with the plugins a test names: absolute files
// from GuiTest::exchangePluginFile and GuiTest::fakePluginFile.
#define EXCHANGE_GUI_TEST_MAIN_WITH(TestObject, exchangePlugins)                                   \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        setUpProgramIdentity();                                                                    \
        GuiTest::Environment environment(argc, argv);                                              \
        QApplication app(environment.argc(), environment.argv());                                  \
        QStringList exchange;                                                                      \
        for (const QString& file : QStringList(exchangePlugins)) {                                 \
            if (!file.isEmpty())                                                                   \
                exchange << file;                                                                  \
        }                                                                                          \
        if (!environment.start({GuiTest::fakePluginFile(QStringLiteral("fakepd")),                 \
                                GuiTest::fakePluginFile(QStringLiteral("fakehv"))},                \
                               exchange))                                                          \
            return 1;                                                                              \
        int result = 0;                                                                            \
        {                                                                                          \
            TestObject test;                                                                       \
            result = QTest::qExec(&test, argc, argv);                                              \
        }                                                                                          \
        return environment.stop() ? result : 1;                                                    \
    }

#define EXCHANGE_GUI_TEST_MAIN(TestObject)                                                         \
    EXCHANGE_GUI_TEST_MAIN_WITH(                                                                   \
        TestObject, (QStringList{GuiTest::exchangePluginFile(QStringLiteral("keldataexchange")),   \
                                 GuiTest::exchangePluginFile(QStringLiteral("ondiximporter"))}))
