#pragma once
// Test automation switches of the running program: a test that drives the program sets
// VEXLO_AUTOTEST; the program then answers its own windows and reports what a test waits for on
// standard output.

#include <QString>

namespace vx {

// A test drives the program: VEXLO_AUTOTEST is set.
bool AutoTest();
// The test answers the program's windows and menus at once; with VEXLO_AUTOTEST=hold they wait
// for their time-out or a click as for a person.
bool AutoTestAnswers();
// The path prefix of the screenshots the test asks for (VEXLO_SCREENSHOT); empty for none.
QString AutoTestScreenshotPrefix();
// Under test automation: writes "<tag> <milliseconds on the monotonic clock>" as one line on
// standard output (the start-up benchmark reads these times); does nothing otherwise.
void AutoTestReportTime(const char* tag);
// Under test automation: writes "<tag> <text>" as one line on standard output.
void AutoTestReport(const char* tag, const QString& text);

}  // namespace vx
