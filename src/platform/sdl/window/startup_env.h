#pragma once
// What the window's start-up asks of the environment before the video system comes up: which
// compose table X reads for typed text, and whether a session bus is there to talk to. Free of
// SDL so the tests can check the decisions; the desktop applies them.
#include <filesystem>
#include <functional>
#include <string>

namespace sv::sdl {

// An environment variable by name, or null when it is not set.
using EnvLookup = std::function<const char*(const char*)>;

// X reads its compose table when the window's input method opens: for most UTF-8 locales the
// system's table of every script's sequences, thousands of lines. The game's own table (the
// accented Latin letters of a typed name) is the file to read instead, when the user has no
// table of their own (XCOMPOSEFILE, ~/.XCompose) and the locale would get X's generic one.
// Empty when X should keep its own choice. xLocaleDir holds X's compose.dir (the folder
// XLOCALEDIR names, else the system's).
std::filesystem::path ownComposeTable(const EnvLookup& env, const std::filesystem::path& genDir,
                                      const std::filesystem::path& xLocaleDir);

// True when a session bus can be reached without starting one: its address is set, or the
// user's runtime folder holds its socket.
bool sessionBusKnown(const EnvLookup& env);

// When the process began, in milliseconds on the boot clock. The system counts its start in
// whole clock ticks: it began within [tickStartMs, tickStartMs + tickMs). busyMs is the time it
// has spent on a processor or waiting for one, read at nowMs before main, while nothing has had
// a reason to sleep: that places the start within the tick (where the process did sleep, it
// began earlier than busyMs says, and the tick's end is the latest it can have begun).
double processStartMs(double tickStartMs, double tickMs, double nowMs, double busyMs);

}  // namespace sv::sdl
