// A private Xvfb display for one test process, so no test ever touches the user's desktop.
#ifndef JITTERSCENE_TESTS_PRIVATE_DISPLAY_H
#define JITTERSCENE_TESTS_PRIVATE_DISPLAY_H

#include <string>

// Starts the process's own Xvfb on first use, points DISPLAY at it and returns its name
// (":N"). Later calls return the same display. The server ends with the process.
const std::string& usePrivateDisplay();

#endif
