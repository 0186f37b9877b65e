// The entry point: launches the application delegate inside the browser host, which shows the screens to
// a browser and runs the application loop (the main queue) until the process is asked to end, when the
// delegate's termination callback saves the store. The host hands the sign-in provider's redirect to the
// delegate's open-URL callback.
//
// Besides the host's options it takes "--info KEY=VALUE" to change an Info value (the run command points
// the sign-in at a local identity provider this way).

#include "FTQ/entry/ApplicationLaunch.h"

int main(int argc, char** argv) {
  return ftq::runApplication(argc, argv);
}
