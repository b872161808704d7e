/*
 * Passes the process arguments to orvantaMain and returns its result as the exit code.
 */
#include "OrvantaWinApp/Startup.h"

int main(int argc, char** argv) { return orvantaMain(argc, argv); }
