// What the host leaves until the window's first frame: it runs once, after that frame, and
// still runs for a window that is never drawn.
#include "first_frame.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

using namespace std::chrono_literals;

class TestFirstFrame : public QObject {
    Q_OBJECT

private slots:
    void runsOnceAfterTheFirstFrame()
    {
        QQuickWindow window;
        window.resize(100, 100);
        int framesBeforeRun = -1;
        int frames = 0;
        int runs = 0;
        connect(&window, &QQuickWindow::frameSwapped, this, [&frames] { ++frames; }, Qt::DirectConnection);
        // Far beyond any first frame here, so only the frame can start it.
        afterFirstFrame(&window, this, [&] { framesBeforeRun = frames; ++runs; }, 10min);
        QCOMPARE(runs, 0);
        window.show();
        QTRY_COMPARE(runs, 1);
        QVERIFY(framesBeforeRun >= 1);
        // Later frames do not run it again.
        const int seen = frames;
        for (int i = 0; i < 3; ++i) {
            window.update();
            QTRY_VERIFY(frames > seen + i);
        }
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
    }

    void runsOnceForAWindowNeverDrawn()
    {
        int runs = 0;
        {
            QQuickWindow window;
            afterFirstFrame(&window, this, [&runs] { ++runs; }, 50ms);
            QTRY_COMPARE(runs, 1);
        }
        // The window gone before it was drawn: the work still runs.
        QQuickWindow* gone = new QQuickWindow;
        afterFirstFrame(gone, this, [&runs] { ++runs; }, 50ms);
        delete gone;
        QTRY_COMPARE(runs, 2);
    }
};

QTEST_MAIN(TestFirstFrame)
#include "test_first_frame.moc"
