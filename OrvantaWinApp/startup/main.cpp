#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "OrvantaWinApp/scenarios/UITestScenarios.h"
#include "OrvantaWinApp/scenarios/VisualVerify.h"
#include "OrvantaWinApp/startup/Startup.h"
#include "platform/gtk/GtkBackend.h"

// The program carries the scenario runner; the shell knows it only by the
// entries handed to start-up here.
int main(int argc, char** argv) {
    return orvantaMain(argc, argv, &platform::makeGtkBackend,
                       {&prepareScenarioModeWin, &runUITestScenariosWin, &runVisualVerifyFixtureWin});
}
