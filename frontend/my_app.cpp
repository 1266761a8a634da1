#include "my_app.h"

#include "frame.h"
#include "main_win.h"

// The desktop entry of that name gives docks and task bars the program's icon.
TMyApp::TMyApp(int& argc, char** argv) : QApplication(argc, argv) { setDesktopFileName(QStringLiteral("detag2")); }

TMyApp::~TMyApp() = default;

int TMyApp::run()
{
    init_main_window();
    return exec();
}

// A file named on the command line (a desktop opens one with the program so) is selected as
// the Select command would; Qt has taken its own options out of the arguments by now.
void TMyApp::init_main_window()
{
    auto* client = new MainWin;
    frame = std::make_unique<Frame>(client);
    client->select_named_files(arguments().mid(1));
    frame->show();
}
