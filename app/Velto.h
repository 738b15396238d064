// The program entry, the same on every platform: the platform's main sets the OS backend and
// calls this.
#pragma once

// Runs the overlay program from start to end; returns the process exit code.
int VeltoMain();
