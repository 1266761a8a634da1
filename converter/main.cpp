/*
 * Passes the command line on and returns the run's exit status.
 */
#include "converter.h"

int main(int argc, char** argv) { return detag::run_converter(argc, argv); }
