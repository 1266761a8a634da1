// The application: builds the main frame and runs the event loop.
#pragma once

#include <QApplication>
#include <memory>

class Frame;

class TMyApp : public QApplication {
    Q_OBJECT

public:
    TMyApp(int& argc, char** argv);
    ~TMyApp() override; // the frame goes first, ending a run under way

    int run();

private:
    void init_main_window();

    std::unique_ptr<Frame> frame;
};
