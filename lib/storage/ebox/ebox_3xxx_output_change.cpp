#include "ebox_internal.h"

namespace tarv {

int EBox3xxxOutputChange(EBOX_HANDLE *h, int clear, int set)
{
    // The output word cannot be read back: it is rebuilt from the inputs, so that every
    // bit the change does not name is written as it stands.
    int word = 0;
    if (TARVEBox3xxxAllInputInfoGet(h, &word) == 0)
        return 0;
    word = (word & ~clear) | set;
    return TARVEBoxGPIOInfoSet(0, h, word, 0);
}

}  // namespace tarv
