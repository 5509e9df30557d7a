#pragma once

// How long a test waits for something that does happen (a reply, a thread's
// flag, a port change). Only a failing test waits it out, so it is large: a
// machine whose cores are all busy must not turn a slow success into a
// failure.
constexpr int TEST_BUDGET_MS = 30000;
