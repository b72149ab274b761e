/*
 * Changes one key of an existing section: the whole section is read into a hash, the key is set
 * there, and the section is written back. Returns 0 on success and -1 otherwise.
 */
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"

int TLIBCFileSetSectionValue(const char *szFile, const char *szSection, const char *szKey, const char *szValue,
                             const char *szFormat)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szFile) || !TLIBC_CHECK_ARG(((void *)0) != szSection) ||
        !TLIBC_CHECK_ARG(((void *)0) != szKey) || !TLIBC_CHECK_ARG(((void *)0) != szValue) ||
        !TLIBC_CHECK_ARG(NULL != szFormat))
        return -1;
    TLIBSZHASH *hash = TLIBCSzHashAlloc(1024);
    if (hash == nullptr)
        return -1;
    int ret = -1;
    // The call gets the address of the pointer, so later steps and the free must use this
    // variable, not an earlier copy.
    const int count = TLIBCFileGetSection(szFile, szSection, &hash);
    // A negative count enters neither branch and ret stays -1.
    if (count == 0)
        TLIBC_ERR_SET(TLIB_ERR_SECTION_NOT_FOUND);  // missing or empty: nothing is written
    else if (count > 0 && TLIBCSzHashSetValue(&hash, szKey, szValue) >= 0 &&
             TLIBCFileSetSection(szFile, szSection, nullptr, hash, szFormat) == 1)
        ret = 0;
    TLIBCSzHashFree(hash);
    return ret;
}
