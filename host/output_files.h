// The files a run writes at its end (the screen dumps, the recording of
// the keys): checked before the run, so that a run whose output cannot be
// written never starts, and written so that they cannot land on another
// file, whatever is done to their paths meanwhile.
//
// Each output's folder is opened once, before the run; at the end the file
// is opened in that folder without following a symbolic link, and it is
// written only when it is none of the run's inputs (the field file, the key
// script, the colour table, the tutor files, the module), looked up again
// by device and inode at the write.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

struct RunInput {
    std::string path;
    std::string role;  // "the field file", "the key script", ...
    struct stat status;
};

struct RunOutput {
    std::string option;  // "--screen", ...
    std::string path;    // as given
    int folder_fd = -1;
    std::string name;    // the file's name in its folder
    struct stat folder;  // the folder's status
};

struct RunFiles {
    std::vector<RunInput> inputs;
    std::vector<RunOutput> outputs;
    RunFiles() = default;
    RunFiles(const RunFiles&) = delete;
    RunFiles& operator=(const RunFiles&) = delete;
    ~RunFiles();
};

// Notes a file the run reads (a missing one is passed over: whoever reads
// it says so).  `role` names it in messages: "the key script".
void run_files_add_input(RunFiles& files, const std::string& path, const std::string& role);

// False with `error` when `status` is the status of one of the inputs:
// `path` would overwrite it.
bool run_files_not_input(const RunFiles& files, const std::string& path, const struct stat& status,
                         std::string& error);

// Checks an output before the run and opens its folder: the folder must
// exist and take the file, the file (when it exists) must be a regular
// file that may be written and none of the inputs.  A symbolic link given
// as the output is followed now, once: its target is the output.  False
// with `error` naming the file otherwise.
bool run_files_add_output(RunFiles& files, const std::string& option, const std::string& path,
                          std::string& error);

struct QuamoOptions;

// Notes every input of the run that `options` describe (`module`: the
// module program) and checks and opens every output, the tutor recording
// (which the module writes) among them; two outputs on one file (one name
// in one folder, a link given for one of them followed) are refused too.  False with `error` at the first that is refused.
bool run_files_check(RunFiles& files, const QuamoOptions& options, const std::string& module, std::string& error);

// Writes `text` as the whole of the output given as `path`.  False with
// `error` when it cannot, or when the name in its folder is now a symbolic
// link, not a regular file, or one of the inputs: nothing is written then.
bool run_files_write(const RunFiles& files, const std::string& path, const std::string& text, std::string& error);

// What the module's export to DRINKS.OUT came to (EXPORT_RESULT_* of the
// platform layer), naming the file in the current folder, where the module
// writes it; empty when no export was asked for.
std::string export_note(int result);
