/*
 * Hands the command line to the shell's run; main then returns 0.
 */
#include "lib/desktop/run.h"

int main(int argc, char** argv) { qw::shell::run(argc, argv); }
