/*
 * Hands the arguments to run_program and returns its result as exit status.
 */
#include "po_run.h"

int main(int argc, char** argv) { return detag::po::run_program(argc, argv); }
