// The file every appliance sandbox holds in its own fresh "/run", and no machine does:
// a test program that finds it knows it already runs inside a sandbox.
#ifndef TARV_TESTS_SANDBOX_MARKER_H
#define TARV_TESTS_SANDBOX_MARKER_H

#define TARV_SANDBOX_MARKER "/run/tarv-sandbox"

#endif
