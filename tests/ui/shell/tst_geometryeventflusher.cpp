#include "ui/shell/geometryeventflusher.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTest>

#include <vector>

namespace {

// Counts the move and resize events a widget receives and the size the last resize named.
class Recorder : public QLabel
{
public:
    using QLabel::QLabel;
    int moves = 0;
    int resizes = 0;
    QSize resizedTo;

protected:
    void moveEvent(QMoveEvent* event) override
    {
        ++moves;
        QLabel::moveEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        ++resizes;
        resizedTo = event->size();
        QLabel::resizeEvent(event);
    }
};

bool hasPending(const QWidget* widget)
{
    return widget->testAttribute(Qt::WA_PendingMoveEvent) ||
           widget->testAttribute(Qt::WA_PendingResizeEvent);
}

} // namespace

class TestGeometryEventFlusher : public QObject
{
    Q_OBJECT
private slots:
    // A shown window with a hidden page and a dialog that never showed: afterwards no widget
    // waits for its events, each hidden one had its resize once with its own size, and a grab
    // of the window (what a disabled plot's effect does) has nothing left to deliver.
    void hiddenPagesAndDialogsGetTheirEventsOnceInSlices()
    {
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* stack = new QStackedWidget(&window);
        layout->addWidget(stack);
        stack->addWidget(new QLabel(QStringLiteral("shown page")));
        auto* hiddenPage = new QWidget;
        auto* pageLayout = new QHBoxLayout(hiddenPage);
        std::vector<Recorder*> onPage;
        for (int i = 0; i < 400; ++i) {
            onPage.push_back(new Recorder(QStringLiteral("value %1").arg(i)));
            pageLayout->addWidget(onPage.back());
        }
        stack->addWidget(hiddenPage);
        auto* dialog = new QDialog(&window);
        auto* inDialog = new Recorder(QStringLiteral("in a dialog"), dialog);
        inDialog->resize(120, 30);
        // Deleted while the flusher still holds it.
        QPointer<Recorder> doomed = new Recorder(QStringLiteral("doomed"), hiddenPage);
        window.resize(640, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(hasPending(onPage.front()));
        QVERIFY(hasPending(inDialog));

        GeometryEventFlusher flusher(&window);
        flusher.schedule();
        delete doomed;
        QTRY_VERIFY_WITH_TIMEOUT(!flusher.isBusy(), 10000);

        for (QWidget* widget : window.findChildren<QWidget*>())
            QVERIFY2(!hasPending(widget), widget->metaObject()->className());
        for (Recorder* recorder : onPage) {
            QCOMPARE(recorder->resizes, 1);
            QCOMPARE(recorder->moves, 1);
            QCOMPARE(recorder->resizedTo, recorder->size());
        }
        QCOMPARE(inDialog->resizes, 1);
        QCOMPARE(inDialog->resizedTo, QSize(120, 30));
        QVERIFY(!dialog->isVisible());
        QVERIFY(hiddenPage->isHidden());

        window.grab();
        QCOMPARE(onPage.front()->resizes, 1);
        QCOMPARE(inDialog->resizes, 1);
    }

    // Nothing pending: the flusher does nothing and ends.
    void aSettledWindowIsLeftAlone()
    {
        QWidget window;
        auto* label = new Recorder(QStringLiteral("shown"), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int resizes = label->resizes;
        GeometryEventFlusher flusher(&window);
        flusher.schedule();
        QTRY_VERIFY_WITH_TIMEOUT(!flusher.isBusy(), 10000);
        QCOMPARE(label->resizes, resizes);
    }
};

QTEST_MAIN(TestGeometryEventFlusher)
#include "tst_geometryeventflusher.moc"
