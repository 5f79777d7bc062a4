#pragma once
// Host files as a test sets them up and reads them back. Reads are bounded:
// a file that grows without end (a log, a FIFO's writer) cannot fill memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t MAX_READ_BYTES = size_t{64} << 20;

void write_file(const std::string& path, const std::string& bytes);
// The file's bytes, at most `limit` of them; "" when it cannot be read.
std::string read_text(const std::string& path, size_t limit = MAX_READ_BYTES);
std::vector<std::string> read_lines(const std::string& path);
bool file_exists(const std::string& path);
bool make_folder(const std::string& path);
bool move_file(const std::string& from, const std::string& to);
// Grows (with zeros) or cuts a file to `bytes`.
bool resize_file(const std::string& path, uint64_t bytes);

// The lines of `text`, without their line ends; a last line without one
// counts too.
std::vector<std::string> lines_of(const std::string& text);
// Line `index` of `lines`, or "" past the last one, so a capture that came
// short fails its comparison instead of reading past what arrived.
std::string line_at(const std::vector<std::string>& lines, size_t index);
// The bytes of `text` from `first` on, or "" when it is shorter.
std::string tail_from(const std::string& text, size_t first);
