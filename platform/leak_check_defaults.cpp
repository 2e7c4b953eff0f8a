// The leak checker's default hooks, compiled into every program that links
// the shared platform library (the test build's). The sanitiser runtime is
// the first library a program loads and carries weak defaults of these
// hooks, which the loader finds before a later library's; only the program's
// own definition takes their place.
#include "core/leak_check.h"

QUARRION_DEFINE_LEAK_CHECK_DEFAULTS()
