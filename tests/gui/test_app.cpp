// The application object: its run shows the frame with the file named on its command line
// selected, and the Exit item ends the program. Its icon for menus and docks is installed
// where the desktop entry finds it, and the entry opens HTML and IPF documents.
#include "frame.h"
#include "gui_test_support.h"
#include "main_win.h"
#include "my_app.h"

#include <QDir>
#include <QLineEdit>

#include <QFile>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>
#include <vector>

class TestApp : public QObject {
    Q_OBJECT

private slots:
    void run_shows_the_frame_and_exit_ends_it();
    void scalable_icon_is_installed_for_the_desktop_entry();
    void desktop_entry_opens_html_and_ipf();
};

namespace {

// The file this test's application is started with, named relative to the examples' folder.
const char* const named_file = "page.html";

QString desktop_entry()
{
    QFile entry(QStringLiteral(SOURCE_DIR "/packaging/") + QGuiApplication::desktopFileName() + QStringLiteral(".desktop"));
    return entry.open(QIODevice::ReadOnly) ? QString::fromUtf8(entry.readAll()) : QString();
}

QString entry_key(const QString& entry, const QString& key)
{
    return QRegularExpression(QStringLiteral("^%1=(.+)$").arg(key), QRegularExpression::MultilineOption)
        .match(entry)
        .captured(1);
}

// Installs the front end's component into `prefix`; true when that worked.
bool install_front_end(const QString& prefix)
{
    QProcess install;
    install.start(QStringLiteral(CMAKE_COMMAND), {"--install", BUILD_DIR, "--component", "detag2", "--prefix", prefix});
    return install.waitForFinished(60000) && install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0;
}

} // namespace

void TestApp::run_shows_the_frame_and_exit_ends_it()
{
    QString title;
    QString exit_text;
    QString source;
    QString arguments;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* frame = qobject_cast<Frame*>(window);
            if (!frame || !frame->isVisible()) continue;
            poll.stop();
            title = frame->windowTitle();
            source = child<QLineEdit>(frame->centralWidget(), "source_edit")->text();
            arguments = child<QLineEdit>(frame->centralWidget(), "options_edit")->text();
            QAction* exit = frame->menuBar()->actions().at(0)->menu()->actions().last();
            exit_text = exit->text();
            exit->trigger();
        }
    });
    poll.start(10);
    const QString folder = QDir::currentPath();
    QDir::setCurrent(QStringLiteral(EXAMPLES_DIR));
    const int status = static_cast<TMyApp*>(qApp)->run();
    QDir::setCurrent(folder);
    QCOMPARE(status, 0);
    QCOMPARE(title, QStringLiteral("DETAG v 2.00"));
    QCOMPARE(source, QStringLiteral(EXAMPLES_DIR "/") + QString::fromLatin1(named_file));
    QCOMPARE(arguments, QStringLiteral(" H"));
    QCOMPARE(exit_text, QStringLiteral("&Exit..."));
}

void TestApp::scalable_icon_is_installed_for_the_desktop_entry()
{
    // The entry the program names as its own, and the icon that entry names.
    const QString icon = entry_key(desktop_entry(), QStringLiteral("Icon"));
    QVERIFY(!icon.isEmpty());

    QTemporaryDir prefix;
    QVERIFY(install_front_end(prefix.path()));
    QFile svg(prefix.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/")) + icon + QStringLiteral(".svg"));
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

// A desktop opens an HTML page or an IPF document with detag2, which takes the file: the
// installed type definition gives *.ipf the entry's IPF type once the database is updated, as
// shared-mime-info's trigger does when the package is installed.
void TestApp::desktop_entry_opens_html_and_ipf()
{
    const QString entry = desktop_entry();
    QVERIFY(entry_key(entry, QStringLiteral("Exec")).endsWith(QStringLiteral(" %f")));
    const QStringList types = entry_key(entry, QStringLiteral("MimeType")).split(';', Qt::SkipEmptyParts);
    QVERIFY2(types.contains(QStringLiteral("text/html")), qPrintable(types.join(';')));
    QVERIFY2(types.contains(QStringLiteral("text/x-ipf")), qPrintable(types.join(';')));

    QTemporaryDir prefix;
    QVERIFY(install_front_end(prefix.path()));
    const QString mime = prefix.filePath(QStringLiteral("share/mime"));
    QProcess update;
    update.start(QStringLiteral("update-mime-database"), {mime});
    QVERIFY2(update.waitForFinished(60000) && update.exitCode() == 0, update.readAllStandardError().constData());
    const QStringList globs = QString::fromUtf8(read_file(mime + QStringLiteral("/globs2"))).split('\n');
    QVERIFY2(globs.contains(QStringLiteral("50:text/x-ipf:*.ipf")), qPrintable(globs.join('|')));
}

int main(int argc, char** argv)
{
    // Started as a desktop starts it for a document; the test's own arguments (the functions
    // to run) go to Qt Test alone.
    std::vector<char*> app_args{argv[0], const_cast<char*>(named_file)};
    int app_argc = static_cast<int>(app_args.size());
    TMyApp app(app_argc, app_args.data());
    TestApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_app.moc"
