#include "my_app.h"

#include "frame.h"
#include "main_win.h"

TMyApp::TMyApp(int& argc, char** argv) : QApplication(argc, argv) {}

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
