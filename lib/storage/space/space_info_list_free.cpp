#include <cstdlib>

#include "tarv/space.h"

void TARVSpaceInfoListFree(SPACE_INFO *list)
{
    while (list != nullptr) {
        SPACE_INFO *next = list->next;
        // Records of one pool share these; the last reference frees them.
        TARVLVMVGInfoFree(list->pVG);
        TARVRaidListFree(list->pRaidList);
        free(list);
        list = next;
    }
}
