// Field files saved by editors that write a single-byte code page of their
// own (Windows' "ANSI" code page 1252, ISO 8859-1): their bytes converted
// into code page 437, the edit field's, before the file is scanned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How the file's bytes are read, beside the encodings of field_file.h.
constexpr int FIELD_ENCODING_CP1252 = 3;  // Windows code page 1252
constexpr int FIELD_ENCODING_LATIN1 = 4;  // ISO 8859-1

// The encoding named on the command line (utf-8, cp437, auto, cp1252,
// latin-1 and their usual spellings); -1 for any other name.
int encoding_by_name(const std::string& name);

// Whether the encoding is one that encoding_to_cp437 converts.
bool encoding_is_converted(int encoding);

// What a conversion could not keep: the characters that code page 437 has
// no byte for, each written as '?'.
struct EncodingLosses {
    size_t replaced = 0;      // characters written as '?'
    size_t first_line = 0;    // line of the first of them (1 = the first line); 0: none
    size_t first_column = 0;  // its character on that line (1 = the control column)
    char32_t first_code = 0;  // the character as Unicode; 0 for a byte the code page leaves undefined
    uint8_t first_byte = 0;   // its byte in the file
};

// The bytes of a file in `encoding` (FIELD_ENCODING_CP1252 or _LATIN1) as
// code page 437, one byte for one byte: ASCII stays as it is, every other
// character becomes its code-page-437 byte or '?'.
std::string encoding_to_cp437(const char* data, size_t size, int encoding, EncodingLosses& losses);

// The note for standard error on what a conversion replaced: the count
// and the first one's place, for `path` (raw bytes; the caller shows it
// in printable form).
std::string encoding_losses_note(const std::string& path, const EncodingLosses& losses);

struct FieldFile;

// The notes for standard error after a run on `field`, read as
// `encoding`: what a conversion replaced, or, when the automatic choice
// took a file that is not UTF-8 for code page 437, that it did and how to
// name another encoding.  Empty when there is nothing to say.
std::vector<std::string> field_encoding_notes(const FieldFile& field, int encoding);
