// The application object: its run shows the frame, and the Exit item ends the program. Its
// icon for menus and docks is installed where the desktop entry finds it.
#include "frame.h"
#include "my_app.h"

#include <QFile>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>

class TestApp : public QObject {
    Q_OBJECT

private slots:
    void run_shows_the_frame_and_exit_ends_it();
    void scalable_icon_is_installed_for_the_desktop_entry();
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

void TestApp::scalable_icon_is_installed_for_the_desktop_entry()
{
    // The entry the program names as its own, and the icon that entry names.
    QFile entry(QStringLiteral(SOURCE_DIR "/packaging/") + QGuiApplication::desktopFileName() + QStringLiteral(".desktop"));
    QVERIFY2(entry.open(QIODevice::ReadOnly), qPrintable(entry.fileName()));
    const auto icon = QRegularExpression(QStringLiteral("^Icon=(.+)$"), QRegularExpression::MultilineOption)
                          .match(QString::fromUtf8(entry.readAll()));
    QVERIFY(icon.hasMatch());

    QTemporaryDir prefix;
    QProcess install;
    install.start(QStringLiteral(CMAKE_COMMAND),
                  {"--install", BUILD_DIR, "--component", "detag2", "--prefix", prefix.path()});
    QVERIFY(install.waitForFinished(60000));
    QCOMPARE(install.exitCode(), 0);
    QFile svg(prefix.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/")) + icon.captured(1) +
              QStringLiteral(".svg"));
    QVERIFY2(svg.open(QIODevice::ReadOnly), qPrintable(svg.fileName()));

    // A well-formed SVG picture of a square.
    QXmlStreamReader xml(&svg);
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name(), QStringLiteral("svg"));
    const QStringList view_box = xml.attributes().value(QStringLiteral("viewBox")).toString().split(' ');
    QCOMPARE(view_box.size(), 4);
    QVERIFY(view_box.at(2).toDouble() > 0);
    QCOMPARE(view_box.at(2), view_box.at(3));
    while (!xml.atEnd()) xml.readNext();
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
}

int main(int argc, char** argv)
{
    TMyApp app(argc, argv);
    TestApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_app.moc"
