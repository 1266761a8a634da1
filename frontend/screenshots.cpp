// Renders the window as the README shows it: at start, the About dialog, after a run on the
// example IPF document, and larger after a rebuild refused because a marker was deleted from
// the text file. Usage:
// detag2_screenshots OUTPUT_DIR EXAMPLE_IPF (best with QT_QPA_PLATFORM=offscreen).
#include "about_dlg.h"
#include "commands.h"
#include "frame.h"
#include "main_win.h"
#include "my_app.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <cstdio>

namespace {

bool save(QWidget* window, const QString& path)
{
    QTest::qWait(100);
    if (auto* frame = qobject_cast<Frame*>(window)) frame->update_command_states();
    bool ok = window->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

// Runs the converter with the operation of that button, to its end.
bool run(MainWin* client, const char* operation)
{
    client->findChild<QRadioButton*>(QString::fromLatin1(operation))->setChecked(true);
    QTest::qWait(50);
    client->CmDetag();
    if (QTest::qWaitFor([client] { return client->select_enabled == 1; }, 10000)) return true;
    std::fprintf(stderr, "the run did not end\n");
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    TMyApp app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: detag2_screenshots OUTPUT_DIR EXAMPLE_IPF\n");
        return 2;
    }
    const QString out_dir = QString::fromLocal8Bit(argv[1]);
    // A fresh folder for the example and the run's outputs, removed at the end.
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/detag-example-XXXXXX"));
    const QString source = work.filePath(QStringLiteral("guide.ipf"));
    if (!work.isValid() || !QFile::copy(QString::fromLocal8Bit(argv[2]), source)) {
        std::fprintf(stderr, "could not copy %s to a temporary folder\n", argv[2]);
        return 1;
    }

    auto* client = new MainWin;
    Frame frame(client);
    frame.show();
    bool ok = save(&frame, out_dir + QStringLiteral("/detag2-start.png"));
    AboutDlg about(client);
    about.show();
    ok = save(&about, out_dir + QStringLiteral("/detag2-about.png")) && ok;
    about.close();

    client->open_dialog = [&](QWidget*) { return OpenAnswer{true, source, 0}; };
    client->CmSelect();
    if (!run(client, "code_button")) return 1;
    auto* bar = frame.findChild<QToolBar*>();
    QTest::mouseMove(bar->widgetForAction(frame.command(CM_DETAG))); // its hint in the status bar
    ok = save(&frame, out_dir + QStringLiteral("/detag2-run.png")) && ok;

    QFile text(work.filePath(QStringLiteral("guide.ttt")));
    if (!text.open(QIODevice::ReadWrite)) return 1;
    QByteArray bytes = text.readAll();
    bytes.remove(bytes.indexOf('\x01'), 1);
    text.resize(0);
    text.write(bytes);
    text.close();
    frame.resize(640, 480);
    if (!run(client, "undetag_button")) return 1;
    ok = save(&frame, out_dir + QStringLiteral("/detag2-larger.png")) && ok;
    return ok ? 0 : 1;
}
