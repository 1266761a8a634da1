// The application object: its run shows the frame, and the Exit item ends the program.
#include "frame.h"
#include "my_app.h"

#include <QMenuBar>
#include <QTest>
#include <QTimer>

class TestApp : public QObject {
    Q_OBJECT

private slots:
    void run_shows_the_frame_and_exit_ends_it();
};

void TestApp::run_shows_the_frame_and_exit_ends_it()
{
    QString title;
    QString exit_text;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* frame = qobject_cast<Frame*>(window);
            if (!frame || !frame->isVisible()) continue;
            poll.stop();
            title = frame->windowTitle();
            QAction* exit = frame->menuBar()->actions().at(0)->menu()->actions().last();
            exit_text = exit->text();
            exit->trigger();
        }
    });
    poll.start(10);
    QCOMPARE(static_cast<TMyApp*>(qApp)->run(), 0);
    QCOMPARE(title, QStringLiteral("DETAG v 2.00"));
    QCOMPARE(exit_text, QStringLiteral("&Exit..."));
}

int main(int argc, char** argv)
{
    TMyApp app(argc, argv);
    TestApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_app.moc"
