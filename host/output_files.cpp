// The run's outputs (see output_files.h).
#include "host/output_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "host/host_files.h"
#include "host/options.h"
#include "runtime/platform/platform.h"

// Keeps a run's outputs from falling on its inputs or on each other. Inputs are known by their
// file status, and each output is tied before the run to an open folder and a name in it, through
// which the text is written afterwards. Inputs must be entered before outputs, and run_files_check
// must come before run_files_write, which refuses a path it has no entry for. The folders stay
// open until the RunFiles object goes.
RunFiles::~RunFiles() {
    for (RunOutput& out : outputs)
        if (out.folder_fd >= 0) close(out.folder_fd);
}

void run_files_add_input(RunFiles& files, const std::string& path, const std::string& role) {
    RunInput input{path, role, {}};
    // stat follows links, so the file behind one is recorded. A path that cannot be looked up is
    // left out without an error, having no status to compare.
    if (stat(path.c_str(), &input.status) == 0) files.inputs.push_back(input);
}

namespace {

// The input whose file `status` is.
const RunInput* input_of(const RunFiles& files, const struct stat& status) {
    // The match goes by status and not by path, so another spelling of an input's path is found
    // too. The pointer leads into files.inputs and must not outlive a change to that list.
    for (const RunInput& input : files.inputs)
        if (same_file(input.status, status)) return &input;
    return nullptr;
}

}  // namespace

bool run_files_not_input(const RunFiles& files, const std::string& path, const struct stat& status,
                         std::string& error) {
    const RunInput* input = input_of(files, status);
    if (input == nullptr) return true;
    error = path + ": is " + input->role + " " + input->path + ", which is only read";
    return false;
}

// Splits the path into folder and name and tests whether a write there could work, without opening
// the output file itself. A failure after the entry is made leaves it in the list, where the
// destructor closes its folder.
bool run_files_add_output(RunFiles& files, const std::string& option, const std::string& path,
                          std::string& error) {
    if (!check_regular_output(path, error)) return false;
    std::string target = path;
    struct stat st;
    // A link is resolved now, because the later open refuses links: the name kept must be that of
    // the real file.
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* real = realpath(path.c_str(), nullptr);
        if (real == nullptr) {
            error = path + ": is a symbolic link to " + (errno == ENOENT ? "a missing file" : std::strerror(errno));
            return false;
        }
        target = real;
        std::free(real);
    }
    size_t slash = target.rfind('/');
    // "a/out.txt" gives folder "a", "out.txt" gives "." and "/out.txt" gives "/".
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // A path ending in a slash, such as "shots/", leaves an empty name.
    if (name.empty() || name == "." || name == "..") {
        error = path + ": is a directory";
        return false;
    }
    RunOutput out{option, path, -1, name, {}};
    // O_PATH needs no read permission on the folder. The descriptor stays with this folder even if
    // it is renamed during the run.
    out.folder_fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (out.folder_fd < 0 || fstat(out.folder_fd, &out.folder) != 0) {
        if (out.folder_fd >= 0) close(out.folder_fd);
        error = path + ": cannot write into the folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    files.outputs.push_back(out);  // the folder is closed with the rest from here on
    // A file that exists must be no input and must be writable; a missing one needs a folder that
    // lets a file be created. AT_EACCESS asks with the effective ids, the ones an open goes by.
    if (fstatat(out.folder_fd, name.c_str(), &st, 0) == 0) {
        if (!run_files_not_input(files, path, st, error)) return false;
        if (faccessat(out.folder_fd, name.c_str(), W_OK, AT_EACCESS) != 0) {
            error = path + ": cannot write: " + std::strerror(errno);
            return false;
        }
    } else if (errno != ENOENT || faccessat(out.folder_fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        error = path + ": cannot write into the folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool run_files_check(RunFiles& files, const QuamoOptions& o, const std::string& module, std::string& error) {
    run_files_add_input(files, o.field_path, "the field file");
    if (o.keys_path == "-") {
        RunInput input{"-", "the key script on standard input", {}};
        // Standard input has no path to look up, so its descriptor is asked. With run.txt
        // redirected into it, --screen run.txt is refused.
        if (fstat(0, &input.status) == 0) files.inputs.push_back(input);
    } else if (!o.keys_path.empty()) {
        run_files_add_input(files, o.keys_path, "the key script");
    }
    if (!o.colours_path.empty()) run_files_add_input(files, o.colours_path, "the colour table");
    if (!o.tutor_play.empty()) run_files_add_input(files, o.tutor_play, "the tutor file");
    run_files_add_input(files, module, "the module");
    const std::pair<const char*, const std::string*> outputs[] = {
        {"--record-keys", &o.record_keys_path}, {"--screen", &o.screen_path},     {"--attributes", &o.attributes_path},
        {"--video", &o.video_path},             {"--tutor-record", &o.tutor_record}};
    for (const auto& [option, path] : outputs) {
        if (path->empty()) continue;
        if (!run_files_add_output(files, option, *path, error)) return false;
        const RunOutput& added = files.outputs.back();
        // Compares the new output with those before it; i + 1 leaves out the new one itself.
        // Folder and name are compared because the files may not exist yet: "out.txt" and
        // "./out.txt" count as one.
        for (size_t i = 0; i + 1 < files.outputs.size(); ++i) {
            const RunOutput& other = files.outputs[i];
            if (!same_file(other.folder, added.folder) || other.name != added.name) continue;
            error = *path + ": is also the file of " + other.option + " " + other.path +
                    "; each output needs a file of its own";
            return false;
        }
    }
    return true;
}

bool run_files_write(const RunFiles& files, const std::string& path, const std::string& text, std::string& error) {
    const RunOutput* out = nullptr;
    // The path must be spelled as it was in the option, since the texts are compared.
    for (const RunOutput& o : files.outputs)
        if (o.path == path) out = &o;
    if (out == nullptr) {
        error = path + ": was not checked before the run";
        return false;
    }
    // Not emptied at the open: only once it is known to be no input.
    // O_NONBLOCK: a FIFO put there without a reader fails at once.
    int fd = openat(out->folder_fd, out->name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        // ELOOP comes from O_NOFOLLOW meeting a link, ENXIO from O_NONBLOCK meeting a FIFO without
        // a reader.
        error = path + (errno == ELOOP ? ": is now a symbolic link; not written"
                                       : errno == ENXIO ? ": is now not a regular file; not written"
                                                        : ": cannot write: " + std::string(std::strerror(errno)));
        return false;
    }
    struct stat st;
    // Asks the open descriptor, so the answer holds for the very file written below, whatever the
    // name points to by then.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) error = path + ": is now not a regular file; not written";
    if (const RunInput* input = ok ? input_of(files, st) : nullptr) {
        error = path + ": is now " + input->role + " " + input->path + ", which is only read; not written";
        ok = false;
    }
    // The old content goes only here, after both checks. O_NONBLOCK served the open alone and is
    // taken off before writing.
    if (ok && (ftruncate(fd, 0) != 0 || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
        error = path + ": cannot write: " + std::strerror(errno);
        ok = false;
    }
    // write may take only part: if 4096 of 10000 bytes go, the next call starts at 4096. An empty
    // text skips the loop and leaves an empty file.
    for (size_t at = 0; ok && at < text.size();) {
        ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = path + ": cannot write: " + std::strerror(n < 0 ? errno : ENOSPC);
            ok = false;
            break;
        }
        at += static_cast<size_t>(n);
    }
    // The file is closed in either case, but an earlier error keeps its message. A close can still
    // report a write that failed late.
    if (close(fd) != 0 && ok) {
        error = path + ": cannot write: " + std::strerror(errno);
        ok = false;
    }
    return ok;
}

std::string export_note(int result) {
    // Relies on the result codes lying in one run from WRITTEN to STARTED; a number outside it
    // gives no note.
    if (result < EXPORT_RESULT_WRITTEN || result > EXPORT_RESULT_STARTED) return "";
    // Called this way, getcwd allocates the text, hence the free below; if it fails, "." stands
    // in.
    char* here = getcwd(nullptr, 0);
    std::string file = std::string(here != nullptr ? here : ".") + "/DRINKS.OUT";
    std::free(here);
    switch (result) {
    case EXPORT_RESULT_WRITTEN: return "the export wrote every drink to " + file;
    case EXPORT_RESULT_NOT_OPENED:
        return "the export could not open " + file + " for writing (a symbolic link, a read-only file, or a "
               "folder that takes no new file); nothing was written";
    case EXPORT_RESULT_CUT: return "the export could not write " + file + " completely (a full disk?)";
    case EXPORT_RESULT_STOPPED:
        return "the export to " + file + " was stopped by the end of the run; an earlier file there stands";
    default: return "the export to " + file + " did not finish: the module ended while it wrote";
    }
}
