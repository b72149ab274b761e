#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/guard.h"
#include "common/text.h"
#include "file/rewrite.h"
#include "tarv/error.h"
#include "tarv/usb.h"

namespace {

constexpr unsigned long kRootHubVendor = 0x1D6B;

void CopyCut(std::string_view text, char *buf, int cb)
{
    if (cb <= 0)
        return;
    const size_t n = text.size() < static_cast<size_t>(cb - 1) ? text.size() : static_cast<size_t>(cb - 1);
    text.copy(buf, n);
    buf[n] = '\0';
}

}  // namespace

int TARVUSBDevLookup(unsigned long vendorId, char *szManufacturer, int cbManufacturer, unsigned long productId,
                     char *szProduct, int cbProduct)
{
    if (szManufacturer == nullptr || szProduct == nullptr || cbManufacturer < 0 || cbProduct < 0)
        return -1;
    // The root hubs keep the names the kernel gives them.
    if (vendorId == kRootHubVendor)
        return 0;
    tarv::FilePtr fp(fopen(USB_NAME_LIST, "re"));
    if (!fp) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    char vendor[16], product[16];
    snprintf(vendor, sizeof(vendor), "%04lx", vendorId);
    snprintf(product, sizeof(product), "\t%04lx", productId);
    tarv::file::LineReader reader(fp.get());
    std::string_view line;
    bool listed = false;
    while (reader.Next(line)) {
        if (!listed) {
            if (line.size() >= 4 && line[0] != '\t' && strncasecmp(line.data(), vendor, 4) == 0) {
                listed = true;
                CopyCut(tarv::TrimSpaceView(line.substr(4)), szManufacturer, cbManufacturer);
            }
            continue;
        }
        // The vendor's products follow it, each on a line of its own that begins with a tab.
        if (line.empty() || line[0] != '\t')
            break;
        // Letter case is ignored for the vendor line only.
        if (line.size() >= 5 && strncmp(line.data(), product, 5) == 0) {
            CopyCut(tarv::TrimSpaceView(line.substr(5)), szProduct, cbProduct);
            break;
        }
    }
    return listed ? 0 : -1;
}
