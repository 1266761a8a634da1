/*
 * Builds the application object and returns its event loop's exit code.
 */
#include "my_app.h"

int main(int argc, char** argv)
{
    TMyApp app(argc, argv);
    return app.run();
}
