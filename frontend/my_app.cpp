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

void TMyApp::init_main_window()
{
    frame = std::make_unique<Frame>(new MainWin);
    frame->show();
}
