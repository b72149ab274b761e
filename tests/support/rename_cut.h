// Kills the process with SIGKILL right after its n-th rename, in the test
// programs that link support/rename_cut.cpp (tests/CMakeLists.txt lists them): every file
// the library changes is replaced whole by a rename, so these are the moments a cut-off
// run can leave behind. The library is linked into the program, so its calls reach the
// program's own rename, which hands every call on to the C library.
#ifndef TARV_TESTS_SUPPORT_RENAME_CUT_H
#define TARV_TESTS_SUPPORT_RENAME_CUT_H

namespace tarvtest {

// Counts the renames from here on, in this process and in the children it forks (the count
// is shared with them); once the at-th one (from 1; 0: never) is done, the process that
// made it is killed.
void RenameCutArm(int at);

// The renames counted since the last RenameCutArm.
int RenameCutCount();

}  // namespace tarvtest

#endif
