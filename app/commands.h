// The command-line modes of the tervalo executable. Each lives in its own
// source file; main.cpp only dispatches.
#pragma once

// tervalo serve [--port N] [--root DIR] [--logs DIR] [--timeout MS] ...
int RunServeCommand(int argc, char** argv);

// tervalo run FILE [--timeout MS] [--memory-limit MB] [--symbols]
int RunScriptCommand(int argc, char** argv);

// tervalo (no arguments): replaces the process with the window program.
// Returns only when that fails.
int StartWindowProgram(int argc, char** argv);

// The window program's own entry: application folders, settings, window.
int RunDesktop(int argc, char** argv);
