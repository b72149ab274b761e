/*
 * Pushes a deep copy of a section at the front of *pList. Texts and port lists are copied one by
 * one, and the copy is linked only when all of that has succeeded, so a failure leaves *pList as
 * it was.
 */
#include <cstdlib>

#include "common/log.h"
#include "service/service_internal.h"
#include "tarv/error.h"

using tarv::service::CopyCut;
using tarv::service::FieldText;

int TLIBServiceComposeSectionInfo(const TARV_SERVICE_CONF_SECTION *section, TARV_SERVICE_CONF_SECTION **pList)
{
    if (!TLIBC_CHECK_ARG(nullptr != section) || !TLIBC_CHECK_ARG(nullptr != pList))
        return -1;
    // Zeroed, so that when a port list copy fails, the lists not yet made are null for the
    // cleanup.
    auto *copy = static_cast<TARV_SERVICE_CONF_SECTION *>(calloc(1, sizeof(TARV_SERVICE_CONF_SECTION)));
    if (copy == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        TARV_LOG(LOG_ERR, "Failed to allocate TARV_SERVICE_CONF_SECTION! " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    CopyCut(copy->id, FieldText(section->id));
    CopyCut(copy->titleSection, FieldText(section->titleSection));
    CopyCut(copy->titleKey, FieldText(section->titleKey));
    CopyCut(copy->title, FieldText(section->title));
    CopyCut(copy->descSection, FieldText(section->descSection));
    CopyCut(copy->descKey, FieldText(section->descKey));
    CopyCut(copy->desc, FieldText(section->desc));
    copy->portForward = section->portForward;
    // The copy owns lists of its own: the caller's records may live on its stack.
    if (ServiceComposePortListCopy(&copy->srcPorts, section->srcPorts) < 0 ||
        ServiceComposePortListCopy(&copy->dstPorts, section->dstPorts) < 0) {
        // next is still null here, so this frees the copy alone and does not run on into the
        // caller's list.
        TLIBServiceConfSectionListFree(copy);
        return -1;
    }
    copy->next = *pList;
    *pList = copy;
    return 0;
}
