/*
 * zarv, the machine data file generator: the program's entry point. Everything happens in the
 * session module; the exit status is 0 for a normal end and non-zero for an invalid command line
 * or a start-up failure.
 */
#include "machine_data/model/session.h"

int main(int argc, char **argv) { return session::run(argc, argv); }
