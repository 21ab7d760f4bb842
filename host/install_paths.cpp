// Where quamo finds the module and the bundled catalogue (see install_paths.h).
#include "host/install_paths.h"

#include <limits.h>
#include <unistd.h>

#ifndef ZT_MODULE_DIR
#define ZT_MODULE_DIR "lib/zanto-in"
#endif
#ifndef ZT_DATA_DIR
#define ZT_DATA_DIR "share/zanto-in"
#endif

namespace {

// The directory of the running quamo, symbolic links resolved; "." when
// the system does not say.
std::string program_directory() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return ".";
    self[n] = 0;
    std::string path(self);
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// "/usr/bin" + "../share/x" as "/usr/share/x": one parent step taken off
// the directory, so messages show a plain path.
std::string beside_parent(const std::string& dir, const char* relative) {
    size_t slash = dir.rfind('/');
    std::string parent = slash == std::string::npos ? dir + "/.." : dir.substr(0, slash);
    return parent + "/" + relative;
}

}  // namespace

std::string module_program_path(const std::string& requested) {
    if (!requested.empty()) return requested;
    std::string dir = program_directory();
    std::string beside = dir + "/_ZANTOIN";
    if (access(beside.c_str(), X_OK) == 0) return beside;
    return beside_parent(dir, ZT_MODULE_DIR "/_ZANTOIN");
}

std::string bundled_catalogue_path() {
    std::string path = beside_parent(program_directory(), ZT_DATA_DIR "/drinks.txt");
    return access(path.c_str(), R_OK) == 0 ? path : std::string();
}

std::string no_field_message() {
    std::string message = "no FIELD file given (see quamo --help)";
    std::string catalogue = bundled_catalogue_path();
    if (!catalogue.empty()) message += "; to browse the bundled catalogue: quamo " + catalogue;
    return message;
}
