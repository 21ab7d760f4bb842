// The module's report to the host (see host_report.h).
#include "runtime/platform/host_report.h"

#include <cstring>

#include "runtime/platform/host_memory.h"

HostReport* host_report_create() {
    if (host_memory == nullptr) return nullptr;
    auto* report = static_cast<HostReport*>(host_memory_alloc(sizeof(HostReport)));
    // The header holds an address, not a pointer; host_report turns it back into one. When the
    // allocation fails the header's address stays as it was.
    if (report != nullptr) host_memory->report_address = host_memory_address(report);
    return report;
}

HostReport* host_report() {
    if (host_memory == nullptr || host_memory->report_address == 0) return nullptr;
    return static_cast<HostReport*>(host_memory_pointer(host_memory->report_address, sizeof(HostReport)));
}

void host_report_error(const char* text, int32_t line) {
    HostReport* report = host_report();
    if (report == nullptr) return;
    // At most 999 bytes are copied and the rest is filled with zeros, so a short message leaves
    // nothing of a longer earlier one; a text of 999 or more gets no NUL here, hence the next
    // line.
    std::strncpy(report->error_message, text, sizeof report->error_message - 1);
    report->error_message[sizeof report->error_message - 1] = 0;
    report->error_line = line;
}

void host_report_break() {
    if (HostReport* report = host_report()) report->broken = 1;
}
