// The module's report to the host (see host_report.h).
#include "runtime/platform/shared/host_report.h"

#include <cstring>
#include <ctime>

#include "runtime/platform/shared/host_memory.h"

// Keeps one record in the shared host memory and finds it again through the address stored in the
// header, so neither side has to pass a pointer to the other. Messages, results and keys are
// dropped quietly when no record is there. A recording needs the record first, because its key
// buffer is a separate allocation that the record points to.
HostReport* host_report_create() {
    if (host_memory == nullptr) return nullptr;
    auto* report = static_cast<HostReport*>(host_memory_alloc(sizeof(HostReport)));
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
    // strncpy fills the unused rest with zeros, so nothing of a longer earlier message remains,
    // but it leaves a cut text unended; hence the zero set by hand.
    std::strncpy(report->error_message, text, sizeof report->error_message - 1);
    report->error_message[sizeof report->error_message - 1] = 0;
    report->error_line = line;
}

void host_report_export(int32_t result) {
    if (HostReport* report = host_report()) report->export_result = result;
}

void host_report_break() {
    if (HostReport* report = host_report()) report->broken = 1;
}

int64_t host_report_clock_ms() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool host_report_start_recording(HostReport* report, uint32_t capacity) {
    // Widened before multiplying, so a large capacity cannot wrap in 32 bits.
    void* keys = host_memory_alloc(uint64_t(capacity) * sizeof(HostKeyRecord));
    if (keys == nullptr) return false;
    report->keys_address = host_memory_address(keys);
    report->keys_capacity = capacity;
    report->keys_start_ms = host_report_clock_ms();
    return true;
}

void host_report_key(int byte) {
    HostReport* report = host_report();
    if (report == nullptr || report->keys_address == 0) return;
    // When full, the earliest keys stay and later ones are only counted.
    if (report->keys_count >= report->keys_capacity) {
        ++report->keys_lost;
        return;
    }
    auto* keys = static_cast<HostKeyRecord*>(
        host_memory_pointer(report->keys_address, uint64_t(report->keys_capacity) * sizeof(HostKeyRecord)));
    if (keys == nullptr) return;
    int64_t at = host_report_clock_ms() - report->keys_start_ms;
    // A negative difference is stored as 0, since the unsigned cast would make it a huge time.
    keys[report->keys_count] = HostKeyRecord{byte, static_cast<uint32_t>(at < 0 ? 0 : at)};
    ++report->keys_count;
}
