#include "conf/conf_internal.h"
#include "tarv/conf.h"

namespace {

// The model does not change while a process runs: asked once, the answer holds.
bool g_blAsked = false;
int g_result = 0;

}  // namespace

int TLIBCConfSupportRaid(void)
{
    if (!g_blAsked) {
        g_result = tarv::conf::DefaultsReaderSaysYes("supportraid") ? 1 : 0;
        g_blAsked = true;
    }
    return g_result;
}
