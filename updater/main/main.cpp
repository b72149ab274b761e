#include <malloc.h>

#include "updater/updater.h"

int main(int argc, char **argv)
{
    // The upgrade steps free and allocate large buffers over and over (whole files, task
    // records); handing the top of the heap back to the kernel at every free costs a system
    // call and a TLB flush each time, and the peak stays what it is. Setting the trim
    // threshold stops the C library from raising its mmap threshold by itself, so a buffer
    // of a whole file would be mapped afresh, and fault in page by page, at every use: such
    // buffers stay on the heap.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    return UPDTMain(argc, argv);
}
