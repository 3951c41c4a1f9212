// A ZIP archive holding one file, deflated with zlib.
//
// The backup archive needs exactly one entry, so this writer does no more:
// it streams the source through deflate (level 6, as the common zip tools use)
// in 1 MiB blocks, never holding the whole file in memory, and writes the
// entry's local header, its data, the central directory and the end record.
// The local header is written first and rewritten in place once the CRC and
// sizes are known, so the output must be a regular file.
//
// Sizes or offsets from 0xFFFFFFFF up are written with ZIP64 records (a
// database can pass 4 GiB). The entry carries the source's last-write time in
// local time (DOS date and time), and the UTF-8 flag when its name is not
// plain ASCII.
//
// Example:
//   ComprimirEnZip("/backs/kardex_2025-03-07.zip", "/backs/.tmp_x.db", "kardex.db");
//
// Thread rule: any thread; calls share nothing. Two calls must not write the
// same archive at once.
#pragma once

#include <cstdint>
#include <string>

namespace orvan {

// The size from which ZIP64 records are required.
inline constexpr uint64_t kLimiteZip64 = 0xFFFFFFFF;

// Creates the archive `archivo` holding the file `origen` as its only entry,
// named `entrada`. Paths and the name are UTF-8. A file or link already at
// that name is removed first; the archive is created new, readable by its
// owner only (Linux), never through a link.
//
// Throws std::runtime_error with a message that names the failing file and
// the system's reason when the source cannot be read, the archive cannot be
// created or written, or the name is empty or longer than 65,535 bytes. On
// failure no archive is left behind (one that existed before is gone too);
// a missing source leaves the destination untouched.
//
// `limiteZip64` is for tests only: they lower it to exercise the ZIP64
// records without writing gigabytes.
void ComprimirEnZip(const std::string& archivo, const std::string& origen,
                    const std::string& entrada, uint64_t limiteZip64 = kLimiteZip64);

}  // namespace orvan
