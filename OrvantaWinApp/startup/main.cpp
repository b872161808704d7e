#include "OrvantaWinApp/startup/Startup.h"

int main(int argc, char** argv) { return orvantaMain(argc, argv); }
