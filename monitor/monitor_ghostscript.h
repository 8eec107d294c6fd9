#pragma once
#include "monitor/monitor_convert.h"

// Runs Ghostscript in this process with args (its output kept from the terminal).
GhostscriptOutcome RunGhostscript(const std::vector<std::string>& args);
