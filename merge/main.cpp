/*
 * Hands the command line to run_merge, whose result becomes the exit status.
 */
#include "merge_run.h"

int main(int argc, char** argv) { return detag::merge::run_merge(argc, argv); }
