#pragma once

// The parts of the report. Each prints its tables and returns false only when
// it could not run at all; missed targets are printed, not failed.
bool ReportTypingTimer();
bool ReportPause();
bool ReportEffectsDemo();
bool ReportSound();
bool ReportClicksUnderLoad();
bool ReportFaults();
bool ReportWindows();
