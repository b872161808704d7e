#include "OrvantaWinApp/startup/Startup.h"
#include "platform/gtk/GtkBackend.h"

int main(int argc, char** argv) { return orvantaMain(argc, argv, &platform::makeGtkBackend); }
